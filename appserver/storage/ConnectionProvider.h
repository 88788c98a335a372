#pragma once
// One QtSql connection per thread to one database. A QtSql connection may be used only by
// the thread that opened it: each worker thread opens its own when it starts and closes it
// before it ends; code running on that thread asks for "this thread's connection".

#include <QHash>
#include <QMutex>
#include <QSqlDatabase>
#include <QString>

#include "DatabaseLocation.h"
#include "SqlDialect.h"

class QThread;

namespace appserver::storage {

class ConnectionProvider {
 public:
  explicit ConnectionProvider(DatabaseLocation location);
  ~ConnectionProvider();  // closes the connections that threads left open
  ConnectionProvider(const ConnectionProvider&) = delete;
  ConnectionProvider& operator=(const ConnectionProvider&) = delete;

  const DatabaseLocation& location() const { return location_; }
  const SqlDialect& dialect() const { return dialect_; }

  // Opens the calling thread's connection (WAL and foreign keys on SQLite, the schema's
  // search path on PostgreSQL). Throws StorageError when the database cannot be opened; a
  // second call on the same thread keeps the open connection.
  void openForThisThread();
  // Closes the calling thread's connection; nothing when it has none.
  void closeForThisThread();
  // The calling thread's open connection; throws StorageError when it has none.
  QSqlDatabase connectionForThisThread() const;

 private:
  QString connectionName(QThread* thread) const;

  DatabaseLocation location_;
  SqlDialect dialect_;
  QString namePrefix_;
  mutable QMutex mutex_;
  QHash<QThread*, QString> names_;
};

// Opens the calling thread's connection for the lifetime of the scope (main thread, tests).
class ThreadConnectionScope {
 public:
  explicit ThreadConnectionScope(ConnectionProvider& provider) : provider_(provider) {
    provider_.openForThisThread();
  }
  ~ThreadConnectionScope() { provider_.closeForThisThread(); }
  ThreadConnectionScope(const ThreadConnectionScope&) = delete;
  ThreadConnectionScope& operator=(const ThreadConnectionScope&) = delete;

 private:
  ConnectionProvider& provider_;
};

}  // namespace appserver::storage
