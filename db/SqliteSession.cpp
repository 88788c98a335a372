/*
 * Runs SQL on an SQLite file through the sqlite3 C library. openSqliteSession opens the file into
 * a SqliteHandle, and the session's prepare compiles a text into a statement that shares this
 * handle. A run resets the statement, binds the values and takes the first step at once, so a
 * write happens there; the outcome waits in pending_ until next() hands it out. Later rows are
 * stepped for one by one, so reading can still fail after a successful run. Closing the session
 * clears the shared open flag, which makes further runs fail, while the database itself closes
 * once the last statement is gone.
 */
#include "db/SqliteSession.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QSqlField>

#include "db/DatabaseError.h"
#include "db/SqlDialect.h"
#include "db/SqliteSetup.h"

namespace hoxdb {

namespace {

// The open database, shared by the session and its statements: a statement must be
// finalized before the handle closes, and a statement may outlive a closed session.
struct SqliteHandle {
  sqlite3* db = nullptr;
  // Cleared by the session's close() while statements may still hold the handle; run() checks it
  // because db stays set.
  bool open = false;
  // Also frees the handle that a failed open leaves behind; nullptr is accepted.
  ~SqliteHandle() { sqlite3_close_v2(db); }
};

// Reads the connection's most recent error, so call it directly after the failing call, before
// another call on the same database replaces it. The native code is the extended one, for example
// 2067 for a unique constraint, which SqlDialect compares against.
QSqlError sqliteError(sqlite3* db) {
  const int code = db ? sqlite3_extended_errcode(db) : SQLITE_MISUSE;
  const QString text = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no database");
  return QSqlError(QString(), text, QSqlError::StatementError, QString::number(code));
}

// ConnectionError sets this apart from the StatementError that sqliteError gives; -1 is no SQLite
// result code.
QSqlError closedError() {
  return QSqlError(QStringLiteral("the connection is closed"), QString(),
                   QSqlError::ConnectionError, QStringLiteral("-1"));
}

// The column type that a declared SQLite type stands for, by SQLite's affinity rules.
QMetaType declaredType(const char* declared) {
  const QByteArray type = QByteArray(declared).toUpper();
  // The order of the tests decides, as in SQLite: "CHARINT" contains both CHAR and INT and counts
  // as an integer. "VARCHAR(40)" reaches the text test, and "DECIMAL(10,2)" matches none and
  // becomes a double.
  if (type.contains("INT")) return QMetaType::fromType<qlonglong>();
  if (type.contains("CHAR") || type.contains("CLOB") || type.contains("TEXT"))
    return QMetaType::fromType<QString>();
  if (type.contains("BLOB")) return QMetaType::fromType<QByteArray>();
  return QMetaType::fromType<double>();  // REAL, FLOAT, DOUBLE, NUMERIC, DECIMAL
}

// The type of a value of SQLite's storage class `storage`; text for NULL.
QMetaType valueType(int storage) {
  switch (storage) {
    case SQLITE_INTEGER:
      return QMetaType::fromType<qlonglong>();
    case SQLITE_FLOAT:
      return QMetaType::fromType<double>();
    case SQLITE_BLOB:
      return QMetaType::fromType<QByteArray>();
    default:
      return QMetaType::fromType<QString>();
  }
}

// Owns one compiled sqlite3_stmt and tracks where its run stands through pending_ and onRow_. The
// current row lives inside SQLite, so the column functions are called only while onRow_ is set, or
// in record() while the first row waits.
class SqliteStatement final : public EngineStatement {
 public:
  SqliteStatement(std::shared_ptr<SqliteHandle> handle, sqlite3_stmt* statement)
      : handle_(std::move(handle)), statement_(statement) {}
  // Runs before the members are destroyed, so the statement is finalized while its handle still
  // exists, even if this is the last owner.
  ~SqliteStatement() override { sqlite3_finalize(statement_); }

  bool run(const QVariantList& values) override {
    // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset has
    // to come first.
    finish();
    if (!handle_->open) return failWith(closedError());
    // SQLite numbers parameters from 1, the list from 0.
    for (int i = 0; i < values.size(); ++i)
      if (bind(i + 1, values.at(i)) != SQLITE_OK) return failWith(sqliteError(handle_->db));
    // The first step runs the statement: its failure (a constraint) is the run's.
    pending_ = step();
    if (pending_ == SQLITE_ROW || pending_ == SQLITE_DONE) {
      // The count is taken right away, since a later write on the same connection changes it. A
      // run whose first step yields a row reports 0.
      rowsAffected_ = pending_ == SQLITE_DONE ? sqlite3_changes(handle_->db) : 0;
      return true;
    }
    return false;
  }

  bool next() override {
    // The first row was already fetched by run(), so it is handed out without a step. For two
    // rows, run() steps to the first, the first next() only releases it, the second steps to row
    // two, and the third steps to the end and returns false.
    if (pending_ == SQLITE_ROW) {
      pending_ = 0;
      onRow_ = true;
      return true;
    }
    // Stepping a finished statement would make SQLite start it again, so once the rows are over,
    // or when there were none, no further step is taken.
    if (!onRow_) return false;
    const int result = step();
    onRow_ = result == SQLITE_ROW;
    return onRow_;
  }

  int columnCount() const override { return sqlite3_column_count(statement_); }
  bool isNull(int column) const override {
    // Before the first next() and after the last row, columns count as NULL.
    return !onRow_ || sqlite3_column_type(statement_, column) == SQLITE_NULL;
  }

  QVariant value(int column) const override {
    if (!onRow_) return {};
    // The type is that of the stored value, not of the column: SQLite may hold text in one row and
    // an integer in another row of the same column.
    switch (sqlite3_column_type(statement_, column)) {
      case SQLITE_INTEGER:
        return qlonglong(sqlite3_column_int64(statement_, column));
      case SQLITE_FLOAT:
        return sqlite3_column_double(statement_, column);
      case SQLITE_BLOB:
        // A deep copy, because SQLite's buffer is valid only until the next step or reset.
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement_, column)),
                          sqlite3_column_bytes(statement_, column));
      case SQLITE_NULL:
        return {};
      default:
        return QString::fromUtf8(text(column));
    }
  }

  QByteArrayView text(int column) const override {
    if (!onRow_) return {};
    // The text has to be fetched before its length: this call may convert a number to UTF-8 text,
    // and sqlite3_column_bytes then gives the length of the converted form.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QByteArrayView(bytes, sqlite3_column_bytes(statement_, column));
  }

  double number(int column) const override {
    // SQLite converts the value itself, so NULL gives 0 as well.
    return onRow_ ? sqlite3_column_double(statement_, column) : 0;
  }

  QSqlRecord record() const override {
    QSqlRecord record;
    // Right after the run the first row is there, not yet read: an expression's column,
    // which has no declared type, takes the type of its value there.
    const bool rowThere = onRow_ || pending_ == SQLITE_ROW;
    for (int i = 0; i < columnCount(); ++i) {
      const char* declared = sqlite3_column_decltype(statement_, i);
      // A column such as count(*) has no declared type: with a row there it becomes qlonglong from
      // its value, with no row it falls back to text. The values stay null until next() has moved
      // onto a row, even when the type is already known.
      const QMetaType type =
          declared ? declaredType(declared)
                   : valueType(rowThere ? sqlite3_column_type(statement_, i) : SQLITE_NULL);
      QSqlField field(QString::fromUtf8(sqlite3_column_name(statement_, i)), type);
      field.setValue(value(i));
      record.append(field);
    }
    return record;
  }

  int rowsAffected() const override { return rowsAffected_; }
  QSqlError lastError() const override { return error_; }

  void finish() override {
    // Every run binds all values again (their number was checked when preparing).
    sqlite3_reset(statement_);
    // Dropping both marks makes next() return false until another run.
    pending_ = 0;
    onRow_ = false;
    error_ = QSqlError();
  }

 private:
  int bind(int index, const QVariant& value) {
    // Tested before the type, since a typed variant can be null too.
    if (value.isNull()) return sqlite3_bind_null(statement_, index);
    switch (value.typeId()) {
      case QMetaType::Bool:
      case QMetaType::Int:
      case QMetaType::UInt:
      case QMetaType::Long:
      case QMetaType::LongLong:
      case QMetaType::Short:
      case QMetaType::UShort:
        // SQLite has one integer storage class of up to 64 bits, so the integer types share a call
        // and a bool is stored as 0 or 1.
        return sqlite3_bind_int64(statement_, index, value.toLongLong());
      case QMetaType::Double:
      case QMetaType::Float:
        return sqlite3_bind_double(statement_, index, value.toDouble());
      case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; the local array is gone
        // before the statement steps.
        return sqlite3_bind_blob64(statement_, index, bytes.constData(), bytes.size(),
                                   SQLITE_TRANSIENT);
      }
      // Types without a case are bound as the text QVariant converts them to.
      default: {
        const QByteArray utf8 = value.toString().toUtf8();
        return sqlite3_bind_text64(statement_, index, utf8.constData(), utf8.size(),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
      }
    }
  }

  // Records the error for run() and next() alike; both see only that the result is neither a row
  // nor the end.
  int step() {
    const int result = sqlite3_step(statement_);
    if (result != SQLITE_ROW && result != SQLITE_DONE) error_ = sqliteError(handle_->db);
    return result;
  }

  bool failWith(const QSqlError& error) {
    error_ = error;
    return false;
  }

  std::shared_ptr<SqliteHandle> handle_;
  sqlite3_stmt* statement_;
  int pending_ = 0;  // the result of the run's first step, not read by next() yet
  bool onRow_ = false;
  int rowsAffected_ = 0;
  QSqlError error_;
};

class SqliteSession final : public EngineSession {
 public:
  explicit SqliteSession(std::shared_ptr<SqliteHandle> handle) : handle_(std::move(handle)) {}
  ~SqliteSession() override { close(); }

  bool isOpen() const override { return handle_ && handle_->open; }
  // The flag goes first so that statements sharing the handle see the close; the session then
  // gives up its own share. A second call finds no handle and does nothing.
  void close() override {
    if (handle_) handle_->open = false;
    handle_.reset();  // the database closes when its last statement goes
  }

  std::unique_ptr<EngineStatement> prepare(const QString& sql, qsizetype valueCount, bool keep,
                                           QSqlError& error) override {
    if (!isOpen()) {
      error = closedError();
      return nullptr;
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(handle_->db, utf8.constData(), int(utf8.size()),
                           keep ? SQLITE_PREPARE_PERSISTENT : 0, &statement,
                           nullptr) != SQLITE_OK) {
      error = sqliteError(handle_->db);
      return nullptr;
    }
    // Wrapped before the count is checked, so that the early return below finalizes the statement.
    auto prepared = std::make_unique<SqliteStatement>(handle_, statement);
    if (sqlite3_bind_parameter_count(statement) != valueCount) {
      error = QSqlError(QStringLiteral("statement takes %1 value(s), got %2")
                            .arg(sqlite3_bind_parameter_count(statement))
                            .arg(valueCount),
                        QString(), QSqlError::StatementError, QString::number(SQLITE_RANGE));
      return nullptr;
    }
    return prepared;
  }

  bool execDirect(const QString& sql, QSqlError& error) override {
    if (!isOpen()) {
      error = closedError();
      return false;
    }
    if (sqlite3_exec(handle_->db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
      return true;
    error = sqliteError(handle_->db);
    return false;
  }

 private:
  std::shared_ptr<SqliteHandle> handle_;
};

}  // namespace

std::unique_ptr<EngineSession> openSqliteSession(const DatabaseLocation& location, bool create,
                                                 QSqlError& error) {
  // Opening a missing file would create an empty database without any table.
  if (!create && !QFileInfo(location.sqlitePath).isFile())
    throw DatabaseError(
        QStringLiteral("database not found: %1").arg(location.displayText()),
        QStringLiteral("O banco de dados não foi encontrado: %1.").arg(location.displayText()));
  // Comes before the open, the first use of the library in this function.
  prepareSqliteForThreads();
  auto handle = std::make_shared<SqliteHandle>();
  // One thread uses a connection at a time: SQLite's own mutex on it would only cost.
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) |
                    SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (sqlite3_open_v2(location.sqlitePath.toUtf8().constData(), &handle->db, flags, nullptr) !=
      SQLITE_OK) {
    // A failed open usually still sets db so that the message can be read from it; if it stays
    // nullptr, sqliteError answers with a fixed text.
    error = sqliteError(handle->db);
    return nullptr;
  }
  // A lock held by another connection is retried for up to this long before a statement fails as
  // busy.
  sqlite3_busy_timeout(handle->db, kSqliteBusyTimeoutMs);
  // Set only after the open succeeded; until then isOpen() and run() would treat the handle as
  // closed.
  handle->open = true;
  return std::make_unique<SqliteSession>(std::move(handle));
}

}  // namespace hoxdb
