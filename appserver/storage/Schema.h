#pragma once
// The tables of the server and of its parts, and their migrations. Each part (the server
// itself, each module's server part) brings its own steps; the database keeps the version
// of each part in table SCHEMAPART, and table SCHEMAVERSION holds the version of this layout.
// At start-up the server brings every part up to date, step by step, in one transaction, and
// refuses a database newer than it knows.
//
// Versions 1 to 4 of SCHEMAVERSION are the former layout, one number that counted the steps of
// every part's tables together (version 4 added the server's users). Each part's steps say
// which former version made them, so that such a database is converted with the versions of
// its parts taken from the number it holds. Version 5 keeps the versions per part.

#include <QList>
#include <QString>
#include <QStringList>

#include "db/Connection.h"

namespace appserver::storage {

inline constexpr int kLatestSchemaVersion = 5;
// The last version of the former layout, where one number counted every table's steps.
inline constexpr int kLastFormerSchemaVersion = 4;

// One migration step of a part: its statements (the same text on both engines), and the
// version of the former layout that made the same tables (0 for a step it never had). A step
// that needs other text on PostgreSQL (triggers) gives it too; it runs there instead.
struct SchemaStep {
  QStringList statements;
  int formerVersion = 0;
  QStringList postgresStatements = {};
};

// A part's tables: its name as SCHEMAPART stores it, and its steps in order. The part's
// version is the number of its steps that have run.
struct SchemaPart {
  QString name;
  QList<SchemaStep> steps;
};

// The server's own tables: its users, and their rights on the companies.
const SchemaPart& serverSchemaPart();

// The layout version that SCHEMAVERSION holds; 0 for a database without the server's tables.
// Call it outside a transaction (a failed read aborts a PostgreSQL transaction).
int schemaVersion(hoxdb::Connection& connection);
// The version of one part in a database of the latest layout; 0 when it has none.
int partVersion(hoxdb::Connection& connection, const QString& part);

// What a migration found and did to one part.
struct PartMigration {
  QString name;
  int from = 0;
  int to = 0;
};
struct SchemaMigration {
  int foundVersion = 0;  // SCHEMAVERSION as found (0: a new database)
  QList<PartMigration> parts;
};

// Brings the server's own part and then `parts`, in their order, up to their latest steps.
// Parts that the database holds but `parts` does not name are left as they are. Throws
// hoxdb::DatabaseError, and leaves the schema untouched, when a step fails, two parts have the
// same name, or the database or one of its parts is newer than this server.
SchemaMigration migrateSchema(hoxdb::Connection& connection, const QList<SchemaPart>& parts);

}  // namespace appserver::storage
