#pragma once
// The result of one run of a statement that the connection keeps prepared. Reading it reads
// the statement's result; when it goes, the statement is reset (on SQLite that also ends the
// read snapshot it held) and is ready for its next run.

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <memory>

#include "db/DbExport.h"

namespace hoxdb {

// A statement prepared on one connection, with the number of values it takes.
struct PreparedStatement {
  QSqlQuery query;
  qsizetype valueCount = 0;
  bool inUse = false;
};

class DB_EXPORT Rows {
 public:
  explicit Rows(std::shared_ptr<PreparedStatement> statement) : statement_(std::move(statement)) {}
  Rows(Rows&&) noexcept = default;
  Rows& operator=(Rows&&) = delete;
  ~Rows();

  bool next() { return statement_->query.next(); }
  QVariant value(int column) const { return statement_->query.value(column); }
  // Rows changed by an INSERT, UPDATE or DELETE.
  int numRowsAffected() const { return statement_->query.numRowsAffected(); }
  QSqlRecord record() const { return statement_->query.record(); }
  // The error that stopped reading rows, if any.
  QSqlError lastError() const { return statement_->query.lastError(); }

 private:
  std::shared_ptr<PreparedStatement> statement_;
};

}  // namespace hoxdb
