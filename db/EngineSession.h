#pragma once
// What the connection needs of an engine's own client library: a session that prepares
// statements and runs unprepared ones, and statements that run with values and hand out
// their rows. The SQLite and PostgreSQL sessions are the only places that call the
// libraries; the dialect opens the one of its engine. Failures are reported, not thrown,
// so that the connection words them and decides about recovery in one place.

#include <QByteArrayView>
#include <QSqlError>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <memory>

namespace hoxdb {

// One prepared statement of a session, with the rows of its last run.
class EngineStatement {
 public:
  virtual ~EngineStatement() = default;

  // Runs the statement with `values` bound in order; reading its rows starts before the
  // first. False on failure (lastError()).
  virtual bool run(const QVariantList& values) = 0;
  // Moves to the next row; false after the last one or on a failure while reading
  // (lastError() then says which).
  virtual bool next() = 0;
  virtual int columnCount() const = 0;
  virtual bool isNull(int column) const = 0;
  // The current row's value in the engine's own type (integers, doubles, text).
  virtual QVariant value(int column) const = 0;
  // The current row's value as the engine's text, UTF-8, valid until the next row. Numbers
  // come as their decimal text.
  virtual QByteArrayView text(int column) const = 0;
  // The current row's value as a double (0 for text that is no number).
  virtual double number(int column) const = 0;
  // The column names and types, with the current row's values.
  virtual QSqlRecord record() const = 0;
  // Rows changed by the last run of an INSERT, UPDATE or DELETE.
  virtual int rowsAffected() const = 0;
  virtual QSqlError lastError() const = 0;
  // Ends the run: the statement lets go of its rows (and on SQLite of its read snapshot).
  virtual void finish() = 0;
};

class EngineSession {
 public:
  virtual ~EngineSession() = default;

  virtual bool isOpen() const = 0;
  // Closes the session; its statements then fail.
  virtual void close() = 0;
  // Prepares `sql` (placeholders "?") taking `valueCount` values; `keep` says the statement
  // will run many times. nullptr on failure, with `error` set.
  virtual std::unique_ptr<EngineStatement> prepare(const QString& sql, qsizetype valueCount,
                                                   bool keep, QSqlError& error) = 0;
  // Runs a statement that takes no values as it is. False on failure, with `error` set.
  virtual bool execDirect(const QString& sql, QSqlError& error) = 0;
};

}  // namespace hoxdb
