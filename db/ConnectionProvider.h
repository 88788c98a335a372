#pragma once
// One connection per thread to one database. A connection may be used only by the thread
// that opened it: each worker thread takes its own when it starts (opened then, or on its
// first use) and closes it before it ends; code running on that thread asks for "this
// thread's connection". The connections share what they have seen of the database
// (ConnectionHealth).

#include <QHash>
#include <QMutex>
#include <QString>
#include <memory>

#include "db/Connection.h"
#include "db/DatabaseLocation.h"
#include "db/DbExport.h"
#include "db/SqlDialect.h"

class QThread;

namespace hoxdb {

class DB_EXPORT ConnectionProvider {
 public:
  explicit ConnectionProvider(DatabaseLocation location);
  ~ConnectionProvider();  // closes the connections that threads left open
  ConnectionProvider(const ConnectionProvider&) = delete;
  ConnectionProvider& operator=(const ConnectionProvider&) = delete;

  const DatabaseLocation& location() const { return location_; }
  const SqlDialect& dialect() const { return dialect_; }

  // Gives the calling thread its connection. Opening::Now opens it (creating the SQLite file
  // or PostgreSQL schema when missing) and throws DatabaseError when the database cannot be
  // opened; Opening::OnFirstUse leaves the opening to the first statement, for a database
  // that exists by then (nothing is created). A second call on the same thread keeps the
  // connection it has.
  void openForThisThread(Connection::Opening opening = Connection::Opening::Now);
  // Closes the calling thread's connection; nothing when it has none.
  void closeForThisThread();
  // The calling thread's open connection; throws DatabaseError when it has none.
  Connection& connectionForThisThread() const;

 private:
  DatabaseLocation location_;
  SqlDialect dialect_;
  QString namePrefix_;
  std::shared_ptr<ConnectionHealth> health_;
  mutable QMutex mutex_;
  QHash<QThread*, std::shared_ptr<Connection>> connections_;
};

// Opens the calling thread's connection for the lifetime of the scope (main thread, tests).
class DB_EXPORT ThreadConnectionScope {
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

}  // namespace hoxdb
