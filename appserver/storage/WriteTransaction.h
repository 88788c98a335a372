#pragma once
// A write transaction that rolls back unless committed: every path out of a write that does
// not reach commit() (a refusal, an exception) leaves the database as it was.

#include <QSqlDatabase>

#include "SqlDialect.h"

namespace appserver::storage {

class WriteTransaction {
 public:
  // Begins the transaction (BEGIN IMMEDIATE on SQLite). Throws StorageError.
  WriteTransaction(const QSqlDatabase& db, const SqlDialect& dialect);
  ~WriteTransaction();  // rolls back when still open
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  // Commits; throws StorageError (the transaction is then rolled back).
  void commit();

 private:
  QSqlDatabase db_;
  bool open_ = false;
};

}  // namespace appserver::storage
