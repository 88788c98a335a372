#pragma once
// The few places where SQLite and PostgreSQL need different settings or SQL, or read errors
// differently. Every other statement is the same text on both engines.

#include <QSqlError>
#include <QString>
#include <QStringList>
#include <memory>

#include "db/DatabaseLocation.h"
#include "db/DbExport.h"

namespace hoxdb {

class EngineSession;
class WriteQueue;

class DB_EXPORT SqlDialect {
 public:
  explicit SqlDialect(Engine engine) : engine_(engine) {}

  Engine engine() const { return engine_; }
  // The name that the host's query components choose their SQL text by ("QSQLITE",
  // "QPSQL").
  QString driverName() const;
  // Opens a session at `location` through the engine's own client library: SQLite with the
  // busy timeout, PostgreSQL with the connect timeout. With `create`, a missing SQLite file is
  // created; without, it is refused with a DatabaseError. nullptr with `error` set when the
  // engine cannot open it.
  std::unique_ptr<EngineSession> openSession(const DatabaseLocation& location, bool create,
                                             QSqlError& error) const;
  // The in-process queue of writers to the same SQLite file; nullptr on PostgreSQL, whose
  // writers do not take the whole database.
  WriteQueue* writeQueue(const DatabaseLocation& location) const;
  // Statements that every new connection runs before its first use. With `createSchema`, a
  // PostgreSQL schema that does not exist yet is created.
  QStringList sessionStatements(const QString& schema, bool createSchema) const;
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

// An SQLite statement waits this long for a writer of another process; writers of this
// process queue in order before they begin (WriteTransaction) and do not wait here.
inline constexpr int kSqliteBusyTimeoutMs = 5000;
// A PostgreSQL connect (also a reconnect inside a request) gives up after this long, well
// inside the client's reply timeout.
inline constexpr int kPostgresConnectTimeoutSeconds = 5;

}  // namespace hoxdb
