/*
 * Runs SQL through QtSql and turns a failed prepare or execution into a StorageError that carries
 * the statement and the driver's error.
 */
#include "Sql.h"

#include <QSqlError>

#include "StorageError.h"

namespace appserver::storage {

namespace {
[[noreturn]] void fail(const QString& sql, const QSqlError& error) {
  // One log line: PostgreSQL's messages span several.
  throw StorageError(QStringLiteral("SQL failed: %1 [%2] (statement: %3)")
                         .arg(error.text(), error.nativeErrorCode(), sql)
                         .simplified(),
                     error);
}
}  // namespace

QSqlQuery execQuery(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
  QSqlQuery query(db);
  // Must be set before execution; the caller can then step through the rows only forwards, once.
  query.setForwardOnly(true);
  if (!query.prepare(sql)) fail(sql, query.lastError());
  for (const QVariant& value : values) query.addBindValue(value);
  if (!query.exec()) fail(sql, query.lastError());
  return query;
}

// Executes the text directly, with no separate prepare.
void execStatement(const QSqlDatabase& db, const QString& sql) {
  QSqlQuery query(db);
  if (!query.exec(sql)) fail(sql, query.lastError());
}

}  // namespace appserver::storage
