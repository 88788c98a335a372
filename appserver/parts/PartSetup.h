#pragma once
// How a server puts its parts to work: their tables migrated and their demo data filled in
// on a connection of the main thread, their server objects offered on every worker thread's
// database connection.

#include "appserver/net/RemoteDataModule.h"
#include "appserver/net/ServerRegistry.h"
#include "appserver/parts/MethodTable.h"
#include "appserver/parts/ServerPart.h"
#include "db/ConnectionProvider.h"

namespace appserver {

// Migrates the server's own tables and those of `parts`. Throws hoxdb::DatabaseError.
storage::SchemaMigration migrateSchema(hoxdb::Connection& connection,
                                       const QList<ServerPart>& parts);
// Fills in the demo data of `parts` in one transaction. Throws hoxdb::DatabaseError.
void fillDemoData(hoxdb::Connection& connection, const QList<ServerPart>& parts);

// The server objects of `parts`, each served by a MethodTableModule on the worker thread's
// connection of `connections` (which must outlive the registry); `gate` runs before every
// handler. Throws std::invalid_argument when two objects have the same name.
ServerRegistry serverObjectRegistry(const QList<ServerPart>& parts,
                                    hoxdb::ConnectionProvider& connections, MethodGate gate = {});
// Hooks that give each worker thread its database connection (on PostgreSQL opened by its
// first request) and close it again.
WorkerHooks databaseWorkerHooks(hoxdb::ConnectionProvider& connections);

}  // namespace appserver
