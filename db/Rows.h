#pragma once
// The result of one run of a statement that the connection keeps prepared. Reading it reads
// the engine's own result; when it goes, the statement is reset (on SQLite that also ends the
// read snapshot it held) and is ready for its next run.

#include <QByteArrayView>
#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>
#include <memory>

#include "db/DbExport.h"
#include "db/EngineSession.h"

namespace hoxdb {

// A statement prepared on one connection, with the number of values it takes.
struct PreparedStatement {
  std::unique_ptr<EngineStatement> engine;
  qsizetype valueCount = 0;
  bool inUse = false;
};

class DB_EXPORT Rows {
 public:
  explicit Rows(std::shared_ptr<PreparedStatement> statement) : statement_(std::move(statement)) {}
  Rows(Rows&&) noexcept = default;
  Rows& operator=(Rows&&) = delete;
  ~Rows();

  bool next() { return statement_->engine->next(); }
  int columnCount() const { return statement_->engine->columnCount(); }
  bool isNull(int column) const { return statement_->engine->isNull(column); }
  // The value in the engine's own type: integers, doubles or text; a null QVariant for NULL.
  QVariant value(int column) const { return statement_->engine->value(column); }
  // The value as the engine's text, UTF-8, without a copy; valid until next(). Numbers come
  // as their decimal text, NULL as an empty view (isNull() tells them apart).
  QByteArrayView text(int column) const { return statement_->engine->text(column); }
  // The value as a double, read by the engine (0 for text that is no number).
  double number(int column) const { return statement_->engine->number(column); }
  // Rows changed by an INSERT, UPDATE or DELETE.
  int numRowsAffected() const { return statement_->engine->rowsAffected(); }
  // The columns' names and types with the current row's values.
  QSqlRecord record() const { return statement_->engine->record(); }
  // The error that stopped reading rows, if any.
  QSqlError lastError() const { return statement_->engine->lastError(); }

 private:
  std::shared_ptr<PreparedStatement> statement_;
};

}  // namespace hoxdb
