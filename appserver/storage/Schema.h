#pragma once
// The server's tables and their migrations. The schema carries a version number in table
// SCHEMAVERSION; at start-up the server brings an older schema up to date, step by step, in
// one transaction, and refuses a database whose schema is newer than it knows.

#include "db/Connection.h"

namespace appserver::storage {

// Version 1: EMPRESA, TIPOFORN, PARAMEMPRESA. Version 2: CLASSIFBEM (asset classifications,
// each coded with a company's mask). Version 3: PARAMEMPRESAHIST (the history of every
// change of a parameter record). Version 4: USUARIO (the server's users and their password
// hashes).
inline constexpr int kLatestSchemaVersion = 4;

// The version the database holds; 0 for a database without the server's tables. Call it
// outside a transaction (a failed read aborts a PostgreSQL transaction).
int schemaVersion(hoxdb::Connection& connection);

// Migrates up to `targetVersion` and returns the version found before. Throws
// hoxdb::DatabaseError, and leaves the schema untouched, when a step fails or the database is
// newer.
int migrateSchema(hoxdb::Connection& connection, int targetVersion = kLatestSchemaVersion);

}  // namespace appserver::storage
