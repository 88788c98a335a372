#pragma once
// Running statements with errors turned into StorageError. Values are always bound; the SQL
// text of a statement is a constant of the server, never built from input.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace appserver::storage {

// Prepares `sql` on `db`, binds `values` in order and executes it. Throws StorageError.
QSqlQuery execQuery(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {});
// Runs a statement that takes no values (PRAGMA, BEGIN, DDL). Throws StorageError.
void execStatement(const QSqlDatabase& db, const QString& sql);

}  // namespace appserver::storage
