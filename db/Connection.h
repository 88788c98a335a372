#pragma once
// One open connection to a database through the engine's own client library (sqlite3,
// libpq), used by the thread that opened it. It keeps each statement prepared once and runs
// it again with new values (one bind and execute per read on PostgreSQL, no parse on
// SQLite), and it recovers when the database restarts under it:
//   - a connection found broken (a failure, then a check that fails too) is closed and opened
//     again;
//   - read() runs its work again, once, on the new connection;
//   - write() does so only when its transaction had not begun; a begun one was rolled back,
//     its failure goes to the caller marked connectionLost(), and the next use finds a
//     working connection;
//   - while the database stays away, each use tries to reconnect once and fails at once.
// Inside a write transaction nothing reconnects: that would lose the transaction's writes.

#include <QHash>
#include <QString>
#include <QVariantList>
#include <memory>
#include <optional>
#include <utility>

#include "db/ConnectionHealth.h"
#include "db/DatabaseError.h"
#include "db/DatabaseLocation.h"
#include "db/DbExport.h"
#include "db/Rows.h"
#include "db/SqlDialect.h"

namespace hoxdb {

class WriteQueue;

class DB_EXPORT Connection {
 public:
  // What opening does when the SQLite file or the PostgreSQL schema does not exist yet.
  enum class Missing { Create, Refuse };
  // When the session opens: at once, or on the connection's first use (a statement, read(),
  // write()), which then throws DatabaseError when it cannot be opened; the next use tries
  // again.
  enum class Opening { Now, OnFirstUse };

  // Opens the connection, named `name` for the log and the host's components: the engine's
  // timeouts, the password from HOX_DB_PASSWORD when it is set, then WAL and foreign keys on
  // SQLite, the schema's search path on PostgreSQL. Throws DatabaseError (Opening::Now).
  // `health` is shared by the connections to the same database (one of its own when not
  // given).
  Connection(const DatabaseLocation& location, const QString& name,
             Missing missing = Missing::Create, std::shared_ptr<ConnectionHealth> health = {},
             Opening opening = Opening::Now);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const DatabaseLocation& location() const { return location_; }
  const SqlDialect& dialect() const { return dialect_; }
  const QString& name() const { return name_; }
  // True while the session is open (it may still have been lost without knowing it).
  bool isOpen() const;
  // Closes the session; the next use finds it closed and opens it again, as after a loss.
  void close();

  // Runs `sql` with `values` bound in order. The statement is prepared on the first run and
  // kept for the next ones. Throws DatabaseError.
  Rows exec(const QString& sql, const QVariantList& values = {});
  // Runs `sql` with a statement prepared for this run only. For `SELECT *` of a table that may
  // be rebuilt with other columns meanwhile. Throws DatabaseError.
  Rows execOnce(const QString& sql, const QVariantList& values = {});
  // Runs a statement that takes no values as it is, unprepared (BEGIN, PRAGMA, DDL).
  void execDirect(const QString& sql);

  // Runs a read; when it fails because the connection was lost, runs it once more on a new
  // connection.
  template <class Work>
  auto read(Work&& work) -> decltype(work()) {
    ensureUsable();
    try {
      return work();
    } catch (const DatabaseError& error) {
      if (!recoverAfter(error)) throw;
    }
    return work();
  }
  // Runs a write (its own WriteTransaction inside `work`). When it fails because the
  // connection was lost, reconnects; a write whose transaction had not begun (nothing was
  // sent) runs once more on the new connection, one that had begun is not repeated: its
  // failure goes to the caller marked connectionLost(). `work` may thus run twice: it must
  // not consume what it writes.
  template <class Work>
  auto write(Work&& work) -> decltype(work()) {
    ensureUsable();
    const int begunBefore = transactionsBegun_;
    try {
      return work();
    } catch (const DatabaseError& error) {
      const bool begun = transactionsBegun_ != begunBefore;
      if (!recoverAfter(error)) throw;
      if (begun) throw error.asConnectionLost();
    }
    return work();
  }

  // Before a use: refuses a SQLite database whose WAL index (the -shm file, which every
  // connection maps and writes to) can no longer be written: a write into that mapping would
  // kill the process. Then reconnects a connection known broken, and checks one that has
  // failed since its last check. Throws DatabaseError (connectionLost when the database cannot
  // be reached). Does nothing more inside a write transaction.
  void ensureUsable();
  // After `error`: true when the connection had been lost and is open again; false when it
  // works (the failure was the statement's own) or a transaction is open. Throws
  // DatabaseError (connectionLost) when the database cannot be reached.
  bool recoverAfter(const DatabaseError& error);

  // Before a write on SQLite: throws DatabaseError when the file this connection opened has
  // been deleted or replaced since (its writes would go to a file nobody reads again).
  void checkFileUnchanged() const;
  // Throws DatabaseError when the SQLite WAL index exists and cannot be written.
  void checkWalIndexWritable() const;

  // The in-process queue of writers to the same SQLite file; nullptr on PostgreSQL.
  WriteQueue* writeQueue() const { return writeQueue_; }
  bool inTransaction() const { return inTransaction_; }
  // WriteTransaction says when its transaction has begun and when it has ended.
  void setInTransaction(bool open) {
    inTransaction_ = open;
    if (open) ++transactionsBegun_;
  }

 private:
  // Opens the engine's session and runs the session statements; the failure's text, empty
  // on success.
  QString openSession(QSqlError& error);
  // Opens the session the first time. Throws DatabaseError.
  void openFirst();
  void reopen();
  bool isAlive();
  // The open session; fails like a statement of `sql` when a reconnect left none.
  EngineSession& openedSession(const QString& sql);
  std::shared_ptr<PreparedStatement> prepared(const QString& sql, qsizetype valueCount);
  std::shared_ptr<PreparedStatement> prepareNew(const QString& sql, qsizetype valueCount,
                                                bool keep);
  Rows run(std::shared_ptr<PreparedStatement> statement, const QString& sql,
           const QVariantList& values);
  [[noreturn]] void fail(const QString& sql, const QSqlError& error);

  DatabaseLocation location_;
  SqlDialect dialect_;
  QString name_;
  Missing missing_;
  std::shared_ptr<ConnectionHealth> health_;
  std::unique_ptr<EngineSession> session_;
  WriteQueue* writeQueue_ = nullptr;
  QHash<QString, std::shared_ptr<PreparedStatement>> statements_;
  int openedAt_ = 0;      // health_->losses() when the connection was opened
  bool everOpened_ = false;
  bool suspect_ = false;  // a statement failed since the last check
  bool broken_ = false;   // lost, and not open again yet
  bool inTransaction_ = false;
  int transactionsBegun_ = 0;
  QString lastFailure_;
  // The SQLite file opened: device and inode, to tell it from a file put in its place.
  std::optional<std::pair<quint64, quint64>> fileId_;
};

}  // namespace hoxdb
