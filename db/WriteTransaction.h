#pragma once
// A write transaction that rolls back unless committed: every path out of a write that does
// not reach commit() (a refusal, an exception) leaves the database as it was. On SQLite it
// first takes its turn in the process's queue of writers to the file.

#include <optional>

#include "db/Connection.h"
#include "db/DbExport.h"
#include "db/WriteQueue.h"

namespace hoxdb {

class DB_EXPORT WriteTransaction {
 public:
  // Begins the transaction (BEGIN IMMEDIATE on SQLite). Throws DatabaseError.
  explicit WriteTransaction(Connection& connection);
  ~WriteTransaction();  // rolls back when still open
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  // Commits; throws DatabaseError (the transaction is then rolled back).
  void commit();

 private:
  void rollback();

  Connection& connection_;
  std::optional<WriteQueue::Turn> turn_;  // released once the transaction has ended
  bool open_ = false;
};

}  // namespace hoxdb
