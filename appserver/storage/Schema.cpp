#include "appserver/storage/Schema.h"

#include <QHash>
#include <QSet>

#include "db/WriteTransaction.h"

namespace appserver::storage {

namespace {

const QString kCreateVersionTable =
    QStringLiteral("CREATE TABLE IF NOT EXISTS SCHEMAVERSION (VERSION INTEGER NOT NULL)");
const QString kCreatePartTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS SCHEMAPART ("
    " PARTNAME VARCHAR(64) NOT NULL PRIMARY KEY,"
    " VERSION INTEGER NOT NULL)");

int readVersion(hoxdb::Connection& connection) {
  // MAX over an empty table still yields one row, holding NULL, which toInt() turns into 0: a
  // version table just created reads as a new database.
  hoxdb::Rows rows = connection.exec(QStringLiteral("SELECT MAX(VERSION) FROM SCHEMAVERSION"));
  return rows.next() ? rows.value(0).toInt() : 0;
}

// SCHEMAPART may be dropped and made again under a kept statement (a test that builds an
// older database does), so its statements are prepared for each run.
QHash<QString, int> readPartVersions(hoxdb::Connection& connection) {
  QHash<QString, int> versions;
  hoxdb::Rows rows =
      connection.execOnce(QStringLiteral("SELECT PARTNAME, VERSION FROM SCHEMAPART"));
  while (rows.next()) versions.insert(rows.value(0).toString(), rows.value(1).toInt());
  return versions;
}

// Delete and insert together replace the row, whether or not there was one. The pair is atomic
// only inside the caller's transaction.
void writePartVersion(hoxdb::Connection& connection, const QString& part, int version) {
  connection.execOnce(QStringLiteral("DELETE FROM SCHEMAPART WHERE PARTNAME = ?"), {part});
  connection.execOnce(QStringLiteral("INSERT INTO SCHEMAPART (PARTNAME, VERSION) VALUES (?, ?)"),
                      {part, version});
}

// The steps of `part` that a database of the former layout at `formerVersion` has run.
int formerPartVersion(const SchemaPart& part, int formerVersion) {
  // For the server's own part, a database at former version 4 gives 1: the USUARIO step counts,
  // the step marked 0 does not. At version 3 it gives 0. The result is used as an index into the
  // steps, so steps that the former layout had must stand before those it never had.
  int version = 0;
  for (const SchemaStep& step : part.steps)
    if (step.formerVersion > 0 && step.formerVersion <= formerVersion) ++version;
  return version;
}

hoxdb::DatabaseError newerDatabase(const QString& what, int found, int known) {
  return hoxdb::DatabaseError(QStringLiteral("%1 has version %2, newer than this server's %3: "
                                             "use a newer server")
                                  .arg(what)
                                  .arg(found)
                                  .arg(known),
                              QStringLiteral("O banco de dados é de uma versão mais nova."));
}

}  // namespace

const SchemaPart& serverSchemaPart() {
  // The position of a step is its version, so new steps go at the end. Inserting, removing or
  // reordering steps would shift the meaning of the counts that databases already store.
  static const SchemaPart part{
      QStringLiteral("appserver"),
      {
          {{QStringLiteral("CREATE TABLE USUARIO ("
                           " NMUSUARIO VARCHAR(64) NOT NULL PRIMARY KEY,"
                           " HASHSENHA VARCHAR(255) NOT NULL)")},
           4},
          // What each user may do with each company's parameters:
          // CDEMPRESA a company's code or "*" for every company,
          // IDDIREITO "consultar" or "alterar". A removed user's
          // grants go with the user.
          {{QStringLiteral("CREATE TABLE DIREITOUSUARIO ("
                           " NMUSUARIO VARCHAR(64) NOT NULL"
                           "   REFERENCES USUARIO (NMUSUARIO) ON DELETE CASCADE,"
                           " CDEMPRESA VARCHAR(2) NOT NULL,"
                           " IDDIREITO VARCHAR(9) NOT NULL"
                           "   CHECK (IDDIREITO IN ('consultar', 'alterar')),"
                           " PRIMARY KEY (NMUSUARIO, CDEMPRESA))")},
           0},
      }};
  return part;
}

int schemaVersion(hoxdb::Connection& connection) {
  try {
    return readVersion(connection);
  } catch (const hoxdb::DatabaseError&) {
    return 0;  // no version table: a database the server has never migrated
  }
}

int partVersion(hoxdb::Connection& connection, const QString& part) {
  try {
    return readPartVersions(connection).value(part, 0);
  } catch (const hoxdb::DatabaseError&) {
    return 0;  // no part table: a new database or one of the former layout
  }
}

SchemaMigration migrateSchema(hoxdb::Connection& connection, const QList<SchemaPart>& parts) {
  QList<SchemaPart> all = {serverSchemaPart()};
  all += parts;
  QSet<QString> names;
  for (const SchemaPart& part : all) {
    if (names.contains(part.name))
      throw hoxdb::DatabaseError(
          QStringLiteral("two server parts have the tables of \"%1\"").arg(part.name),
          QStringLiteral("Partes do servidor repetidas."));
    names.insert(part.name);
  }

  hoxdb::WriteTransaction transaction(connection);
  if (const QString lock = connection.dialect().migrationLockStatement(); !lock.isEmpty())
    connection.execDirect(lock);
  connection.execDirect(kCreateVersionTable);
  SchemaMigration migration;
  migration.foundVersion = readVersion(connection);
  if (migration.foundVersion > kLatestSchemaVersion)
    throw newerDatabase(QStringLiteral("the database schema"), migration.foundVersion,
                        kLatestSchemaVersion);
  const bool perPart = migration.foundVersion == kLatestSchemaVersion;
  connection.execDirect(kCreatePartTable);
  const QHash<QString, int> stored = perPart ? readPartVersions(connection) : QHash<QString, int>();

  for (const SchemaPart& part : all) {
    const int found =
        perPart ? stored.value(part.name, 0) : formerPartVersion(part, migration.foundVersion);
    const int latest = int(part.steps.size());
    if (found > latest)
      throw newerDatabase(QStringLiteral("the tables of \"%1\"").arg(part.name), found, latest);
    for (int step = found; step < latest; ++step) {
      const SchemaStep& current = part.steps.at(step);
      const bool postgres = connection.dialect().engine() == hoxdb::Engine::Postgres &&
                            !current.postgresStatements.isEmpty();
      for (const QString& statement : postgres ? current.postgresStatements : current.statements)
        connection.execDirect(statement);
    }
    if (!stored.contains(part.name) || found != latest)
      writePartVersion(connection, part.name, latest);
    migration.parts.append({part.name, found, latest});
  }
  if (!perPart) {
    connection.execDirect(QStringLiteral("DELETE FROM SCHEMAVERSION"));
    connection.exec(QStringLiteral("INSERT INTO SCHEMAVERSION (VERSION) VALUES (?)"),
                    {kLatestSchemaVersion});
  }
  transaction.commit();
  return migration;
}

}  // namespace appserver::storage
