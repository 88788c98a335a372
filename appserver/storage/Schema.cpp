#include "appserver/storage/Schema.h"

#include <QStringList>

#include "db/WriteTransaction.h"

namespace appserver::storage {

namespace {

// The same DDL text serves both engines. Flags and codes are VARCHAR, not CHAR: PostgreSQL
// pads CHAR(n) with blanks, which would change the values that clients compare and send back.
const QList<QStringList>& migrationSteps() {
  static const QList<QStringList> steps = {
      {
          QStringLiteral("CREATE TABLE EMPRESA ("
                         " CDEMPRESA VARCHAR(2) NOT NULL PRIMARY KEY,"
                         " NMEMPRESA VARCHAR(40) NOT NULL)"),
          QStringLiteral("CREATE TABLE TIPOFORN ("
                         " CDTIPOFORN VARCHAR(3) NOT NULL PRIMARY KEY,"
                         " NMTIPOFORN VARCHAR(40) NOT NULL)"),
          QStringLiteral("CREATE TABLE PARAMEMPRESA ("
                         " CDEMPRESA VARCHAR(2) NOT NULL PRIMARY KEY"
                         "   REFERENCES EMPRESA (CDEMPRESA) ON DELETE RESTRICT,"
                         " CDTIPOFORN VARCHAR(3)"
                         "   REFERENCES TIPOFORN (CDTIPOFORN) ON DELETE RESTRICT,"
                         " CDPICTBEM VARCHAR(20),"
                         " VRMINDEPBEM DOUBLE PRECISION,"
                         " IDTPCALCDEPREC VARCHAR(1),"
                         " NRDIAAQUIBEM VARCHAR(2),"
                         " IDAGRUPCONTATIV VARCHAR(1),"
                         " IDUSAPTRBAIX VARCHAR(1),"
                         " IDAGRUPAITEM VARCHAR(1))"),
      },
      {
          QStringLiteral("CREATE TABLE CLASSIFBEM ("
                         " CDEMPRESA VARCHAR(2) NOT NULL"
                         "   REFERENCES EMPRESA (CDEMPRESA) ON DELETE RESTRICT,"
                         " CDCLASSIFBEM VARCHAR(20) NOT NULL,"
                         " NMCLASSIFBEM VARCHAR(40) NOT NULL,"
                         " CDPICTBEM VARCHAR(20) NOT NULL,"
                         " PRIMARY KEY (CDEMPRESA, CDCLASSIFBEM))"),
          QStringLiteral("CREATE INDEX CLASSIFBEM_MASK ON CLASSIFBEM (CDEMPRESA, CDPICTBEM)"),
      },
      {
          // One row per changed column of a saved parameter record; no foreign key, so that
          // the history outlives what it tells of. DTALTERACAO is ISO 8601 UTC text with
          // microseconds, which sorts as the moment does.
          QStringLiteral("CREATE TABLE PARAMEMPRESAHIST ("
                         " CDEMPRESA VARCHAR(2) NOT NULL,"
                         " DTALTERACAO VARCHAR(27) NOT NULL,"
                         " NRSEQUENCIA INTEGER NOT NULL,"
                         " NMUSUARIO VARCHAR(64) NOT NULL,"
                         " IDVERIFICADO VARCHAR(1) NOT NULL,"
                         " DSENDERECO VARCHAR(64) NOT NULL,"
                         " NMCAMPO VARCHAR(20) NOT NULL,"
                         " DSVALORANTERIOR VARCHAR(40) NOT NULL,"
                         " DSVALORNOVO VARCHAR(40) NOT NULL)"),
          QStringLiteral("CREATE INDEX PARAMEMPRESAHIST_RECENTES ON PARAMEMPRESAHIST"
                         " (CDEMPRESA, DTALTERACAO DESC, NRSEQUENCIA DESC)"),
      },
      {
          QStringLiteral("CREATE TABLE USUARIO ("
                         " NMUSUARIO VARCHAR(64) NOT NULL PRIMARY KEY,"
                         " HASHSENHA VARCHAR(255) NOT NULL)"),
      },
  };
  return steps;
}

const QString kCreateVersionTable =
    QStringLiteral("CREATE TABLE IF NOT EXISTS SCHEMAVERSION (VERSION INTEGER NOT NULL)");

int readVersion(hoxdb::Connection& connection) {
  hoxdb::Rows rows = connection.exec(QStringLiteral("SELECT MAX(VERSION) FROM SCHEMAVERSION"));
  return rows.next() ? rows.value(0).toInt() : 0;
}

}  // namespace

int schemaVersion(hoxdb::Connection& connection) {
  try {
    return readVersion(connection);
  } catch (const hoxdb::DatabaseError&) {
    return 0;  // no version table: a database the server has never migrated
  }
}

int migrateSchema(hoxdb::Connection& connection, int targetVersion) {
  Q_ASSERT(migrationSteps().size() == kLatestSchemaVersion);
  if (targetVersion < 1 || targetVersion > kLatestSchemaVersion)
    throw hoxdb::DatabaseError(QStringLiteral("unknown schema version %1").arg(targetVersion),
                               QStringLiteral("Versão de esquema desconhecida."));

  hoxdb::WriteTransaction transaction(connection);
  if (const QString lock = connection.dialect().migrationLockStatement(); !lock.isEmpty())
    connection.execDirect(lock);
  connection.execDirect(kCreateVersionTable);
  const int found = readVersion(connection);
  if (found > kLatestSchemaVersion)
    throw hoxdb::DatabaseError(QStringLiteral("the database schema has version %1, newer than "
                                              "this server's %2: use a newer server")
                                   .arg(found)
                                   .arg(kLatestSchemaVersion),
                               QStringLiteral("O banco de dados é de uma versão mais nova."));
  for (int version = found + 1; version <= targetVersion; ++version)
    for (const QString& statement : migrationSteps().at(version - 1))
      connection.execDirect(statement);
  if (targetVersion > found) {
    connection.execDirect(QStringLiteral("DELETE FROM SCHEMAVERSION"));
    connection.exec(QStringLiteral("INSERT INTO SCHEMAVERSION (VERSION) VALUES (?)"),
                    {targetVersion});
  }
  transaction.commit();
  return found;
}

}  // namespace appserver::storage
