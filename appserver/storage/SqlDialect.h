#pragma once
// The few places where SQLite and PostgreSQL need different SQL or read errors differently.
// Every other statement of the server is the same text on both engines.

#include <QSqlError>
#include <QString>
#include <QStringList>

#include "DatabaseLocation.h"

namespace appserver::storage {

class SqlDialect {
 public:
  explicit SqlDialect(Engine engine) : engine_(engine) {}

  Engine engine() const { return engine_; }
  // The QtSql driver that reaches this engine.
  QString driverName() const;
  // Statements that every new connection runs before its first use.
  QStringList sessionStatements(const QString& schema) const;
  // Starts a transaction that will write. SQLite must take the write lock up front: a
  // transaction that reads first and upgrades later fails at once with "database is
  // locked", whatever the busy timeout.
  QString beginWriteTransaction() const;
  // Serialises schema migrations of servers that start at the same time; empty when the
  // write transaction already does (SQLite).
  QString migrationLockStatement() const;
  // True when the error is a violation of a primary key or unique constraint.
  bool isUniqueViolation(const QSqlError& error) const;
  // True when the error is a violation of a foreign key.
  bool isForeignKeyViolation(const QSqlError& error) const;

 private:
  Engine engine_;
};

}  // namespace appserver::storage
