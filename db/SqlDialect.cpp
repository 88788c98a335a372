#include "db/SqlDialect.h"

#include <QFileInfo>

#include "db/EngineSession.h"
#include "db/PostgresSession.h"
#include "db/SqliteSession.h"
#include "db/WriteQueue.h"

namespace hoxdb {

namespace {
// SQLite result codes (primary and extended) and PostgreSQL SQLSTATEs of constraint errors.
constexpr int kSqliteConstraint = 19;
constexpr int kSqliteConstraintForeignKey = 787;
constexpr int kSqliteConstraintPrimaryKey = 1555;
constexpr int kSqliteConstraintUnique = 2067;
const QString kPgUniqueViolation = QStringLiteral("23505");
const QString kPgForeignKeyViolation = QStringLiteral("23503");

// SQLite reports an extended code when it has one; where it has none that says which kind
// failed (ON DELETE RESTRICT fails as a trigger constraint), its message does.
bool sqliteConstraint(const QSqlError& error, int extendedCode, const QString& messageStart) {
  const int code = error.nativeErrorCode().toInt();
  return code == extendedCode ||
         ((code & 0xff) == kSqliteConstraint && error.databaseText().startsWith(messageStart));
}
}  // namespace

QString SqlDialect::driverName() const {
  return engine_ == Engine::Sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

std::unique_ptr<EngineSession> SqlDialect::openSession(const DatabaseLocation& location,
                                                       bool create, QSqlError& error) const {
  if (engine_ == Engine::Sqlite) return openSqliteSession(location, create, error);
  return openPostgresSession(location, error);
}

WriteQueue* SqlDialect::writeQueue(const DatabaseLocation& location) const {
  if (engine_ != Engine::Sqlite) return nullptr;
  return &WriteQueue::forFile(QFileInfo(location.sqlitePath).canonicalFilePath());
}

QStringList SqlDialect::sessionStatements(const QString& schema, bool createSchema) const {
  if (engine_ == Engine::Sqlite)
    return {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA foreign_keys=ON")};
  // Notices ("relation already exists, skipping") are no news for the operator.
  QStringList statements = {QStringLiteral("SET client_min_messages TO warning")};
  if (schema.isEmpty()) return statements;
  // The schema name has been checked to be a plain identifier (DatabaseLocation::parse).
  if (createSchema) statements << QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(schema);
  return statements << QStringLiteral("SET search_path TO %1").arg(schema);
}

QString SqlDialect::beginWriteTransaction() const {
  return engine_ == Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
}

QString SqlDialect::migrationLockStatement() const {
  return engine_ == Engine::Sqlite ? QString()
                                   : QStringLiteral("SELECT pg_advisory_xact_lock(400400)");
}

bool SqlDialect::isUniqueViolation(const QSqlError& error) const {
  if (engine_ == Engine::Postgres) return error.nativeErrorCode() == kPgUniqueViolation;
  return sqliteConstraint(error, kSqliteConstraintUnique, QStringLiteral("UNIQUE")) ||
         sqliteConstraint(error, kSqliteConstraintPrimaryKey, QStringLiteral("PRIMARY KEY"));
}

bool SqlDialect::isForeignKeyViolation(const QSqlError& error) const {
  if (engine_ == Engine::Postgres) return error.nativeErrorCode() == kPgForeignKeyViolation;
  return sqliteConstraint(error, kSqliteConstraintForeignKey, QStringLiteral("FOREIGN KEY"));
}

}  // namespace hoxdb
