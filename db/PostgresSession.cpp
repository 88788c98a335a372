#include "db/PostgresSession.h"

#include <libpq-fe.h>

#include <QLocale>
#include <QSqlField>
#include <QStringList>
#include <atomic>
#include <vector>

#include "db/DbLog.h"
#include "db/SqlDialect.h"

namespace hoxdb {

namespace {

// Type oids of the server's built-in types that the rows are read as.
constexpr Oid kBool = 16;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kBpchar = 1042;
constexpr Oid kVarchar = 1043;
constexpr Oid kNumeric = 1700;

// The open connection, shared by the session and its statements, which fail once it is
// closed.
struct PgHandle {
  PGconn* conn = nullptr;
  // PQfinish accepts nullptr, and the cleared pointer lets the session close first and the
  // destructor close again without a double free.
  void close() {
    PQfinish(conn);
    conn = nullptr;
  }
  ~PgHandle() { close(); }
};

// libpq ends its messages with a newline. The result is a copy, so the connection or PGresult that
// owns the message may be freed afterwards.
QString trimmedMessage(const char* message) {
  return QString::fromUtf8(message).trimmed();
}

QSqlError connectionError(PGconn* conn) {
  return QSqlError(QString(),
                   conn ? trimmedMessage(PQerrorMessage(conn)) : QStringLiteral("not connected"),
                   QSqlError::ConnectionError, QString());
}

// The failure of `result` (nullptr: the connection's), with its SQLSTATE.
QSqlError resultError(PGconn* conn, const PGresult* result) {
  // A broken connection is reported as ConnectionError even when libpq produced a result for it,
  // so that a caller can tell it from a statement the server rejected. Call this before PQclear:
  // it reads the message out of the result.
  if (!result || !conn || PQstatus(conn) != CONNECTION_OK) return connectionError(conn);
  // The field is nullptr when the error carries no SQLSTATE; the native code is then empty.
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  return QSqlError(QString(), trimmedMessage(PQresultErrorMessage(result)),
                   QSqlError::StatementError, QString::fromLatin1(state ? state : ""));
}

// PQresultStatus reports a nullptr result as a fatal error, so callers need no null check of their
// own. Statements with and without rows both count as success.
bool succeeded(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// Keep these cases in step with PostgresStatement::value(), which converts the same oids: a
// field's declared type and its value have to agree. An oid is unsigned 32-bit and would not fit
// an int, hence qlonglong.
QMetaType columnType(Oid type) {
  switch (type) {
    case kBool:
      return QMetaType::fromType<bool>();
    case kInt2:
    case kInt4:
      return QMetaType::fromType<int>();
    case kInt8:
    case kOid:
      return QMetaType::fromType<qlonglong>();
    case kFloat4:
    case kFloat8:
    case kNumeric:
      return QMetaType::fromType<double>();
    default:
      return QMetaType::fromType<QString>();
  }
}

// A value as the text PostgreSQL reads for a parameter of the type it inferred.
QByteArray parameterText(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
      return value.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
      // The shortest text that reads back as the same double: 0.1 goes out as "0.1", without a
      // tail of rounding digits.
      return QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
      return value.toByteArray();
    default:
      return value.toString().toUtf8();
  }
}

void noticeToLog(void*, const char* message) {
  qCDebug(lcDb, "database notice: %s", qUtf8Printable(trimmedMessage(message)));
}

// Holds the server-side name of a prepared statement and the PGresult of its last run. The result
// belongs to the statement and does not depend on the connection, so rows already fetched stay
// readable after the session closes.
class PostgresStatement final : public EngineStatement {
 public:
  PostgresStatement(std::shared_ptr<PgHandle> handle, QByteArray name, qsizetype valueCount)
      : handle_(std::move(handle)), name_(std::move(name)), valueCount_(int(valueCount)) {}
  ~PostgresStatement() override { PQclear(result_); }

  bool run(const QVariantList& values) override {
    // Frees the previous result and error first, so a failed run leaves no old rows behind.
    finish();
    if (!handle_->conn) {
      error_ = connectionError(nullptr);
      return false;
    }
    texts_.resize(values.size());
    pointers_.resize(values.size());
    for (int i = 0; i < values.size(); ++i) {
      const QVariant& value = values.at(i);
      texts_[i] = value.isNull() ? QByteArray() : parameterText(value);
      // A nullptr pointer is how libpq is told NULL; an empty string still has a valid pointer to
      // a zero byte and stays distinct from it.
      pointers_[i] = value.isNull() ? nullptr : texts_[i].constData();
    }
    // libpq reads valueCount_ pointers, so `values` must have the length given to prepare. The
    // null lengths and formats mean that parameters are zero-terminated text, and the final 0 asks
    // for text results, which value() relies on.
    result_ = PQexecPrepared(handle_->conn, name_.constData(), valueCount_, pointers_.data(),
                             nullptr, nullptr, 0);
    if (succeeded(result_)) {
      rows_ = PQntuples(result_);
      return true;
    }
    error_ = resultError(handle_->conn, result_);
    return false;
  }

  // row_ starts at -1, so the first call lands on row 0. With two rows the calls give true, true,
  // false.
  bool next() override { return result_ && ++row_ < rows_; }
  int columnCount() const override { return result_ ? PQnfields(result_) : 0; }
  bool isNull(int column) const override { return !onRow() || PQgetisnull(result_, row_, column); }

  QVariant value(int column) const override {
    if (isNull(column)) return {};
    const QByteArrayView bytes = text(column);
    // The bytes are the server's text output, so a boolean arrives as "t" or "f" and numbers as
    // decimal digits. Types without a case, dates for example, stay text.
    switch (PQftype(result_, column)) {
      case kBool:
        return bytes == "t";
      case kInt2:
      case kInt4:
        return bytes.toInt();
      case kInt8:
      case kOid:
        return bytes.toLongLong();
      case kFloat4:
      case kFloat8:
      case kNumeric:
        return bytes.toDouble();
      default:
        return QString::fromUtf8(bytes);
    }
  }

  QByteArrayView text(int column) const override {
    if (!onRow()) return {};
    // The view points into result_, so finish() or another run invalidates it.
    return QByteArrayView(PQgetvalue(result_, row_, column), PQgetlength(result_, row_, column));
  }

  double number(int column) const override { return text(column).toDouble(); }

  QSqlRecord record() const override {
    QSqlRecord record;
    for (int i = 0; i < columnCount(); ++i) {
      const Oid type = PQftype(result_, i);
      QSqlField field(QString::fromUtf8(PQfname(result_, i)), columnType(type));
      // A character column's type modifier is its declared length plus 4.
      const int modifier = PQfmod(result_, i);
      // A varchar(40) reports 44 and gets length 40; a column declared without a length reports -1
      // and is left alone.
      if ((type == kVarchar || type == kBpchar) && modifier >= 4) field.setLength(modifier - 4);
      field.setValue(value(i));
      record.append(field);
    }
    return record;
  }

  int rowsAffected() const override {
    // PQcmdTuples returns an empty string for commands that count no rows, such as CREATE TABLE,
    // and that converts to 0.
    return result_ ? QByteArrayView(PQcmdTuples(result_)).toInt() : 0;
  }
  QSqlError lastError() const override { return error_; }

  // Back to the state before a run. The error is wiped too, so lastError() has to be read before
  // this.
  void finish() override {
    PQclear(result_);
    result_ = nullptr;
    rows_ = 0;
    row_ = -1;
    error_ = QSqlError();
  }

 private:
  bool onRow() const { return result_ && row_ >= 0 && row_ < rows_; }

  std::shared_ptr<PgHandle> handle_;
  QByteArray name_;
  int valueCount_;
  std::vector<QByteArray> texts_;
  // Points into texts_, which keeps the bytes alive during the call; an entry is nullptr for NULL.
  std::vector<const char*> pointers_;
  PGresult* result_ = nullptr;
  int rows_ = 0;
  int row_ = -1;
  QSqlError error_;
};

class PostgresSession final : public EngineSession {
 public:
  explicit PostgresSession(std::shared_ptr<PgHandle> handle) : handle_(std::move(handle)) {}
  ~PostgresSession() override { close(); }

  // PQstatus returns the state libpq last saw and sends nothing, so a connection that dropped
  // while idle shows as open until a command fails.
  bool isOpen() const override { return handle_->conn && PQstatus(handle_->conn) == CONNECTION_OK; }
  void close() override { handle_->close(); }

  // Every statement prepared on the server lives as long as its session, kept or not.
  std::unique_ptr<EngineStatement> prepare(const QString& sql, qsizetype valueCount, bool /*keep*/,
                                           QSqlError& error) override {
    if (!handle_->conn) {
      error = connectionError(nullptr);
      return nullptr;
    }
    qsizetype placeholders = 0;
    const QByteArray text = numberedPlaceholders(sql, placeholders).toUtf8();
    // Checked before anything is sent, so a wrong count costs no round trip.
    if (placeholders != valueCount) {
      error = QSqlError(
          QStringLiteral("statement takes %1 value(s), got %2").arg(placeholders).arg(valueCount),
          QString(), QSqlError::StatementError, QString());
      return nullptr;
    }
    // The serial makes the name unique within the session: hox_1, hox_2 and so on. A failed
    // prepare uses up its number as well.
    const QByteArray name = "hox_" + QByteArray::number(++serial_);
    PGresult* result =
        PQprepare(handle_->conn, name.constData(), text.constData(), int(valueCount), nullptr);
    const bool prepared = succeeded(result);
    // The error is taken before PQclear, which frees the message it is built from.
    if (!prepared) error = resultError(handle_->conn, result);
    PQclear(result);
    if (!prepared) return nullptr;
    return std::make_unique<PostgresStatement>(handle_, name, valueCount);
  }

  bool execDirect(const QString& sql, QSqlError& error) override {
    if (!handle_->conn) {
      error = connectionError(nullptr);
      return false;
    }
    PGresult* result = PQexec(handle_->conn, sql.toUtf8().constData());
    const bool done = succeeded(result);
    if (!done) error = resultError(handle_->conn, result);
    PQclear(result);
    return done;
  }

 private:
  std::shared_ptr<PgHandle> handle_;
  quint64 serial_ = 0;
};

}  // namespace

// Copies the text in one pass and replaces only the question marks that are SQL. For example, "a =
// ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2" with count 2.
QString numberedPlaceholders(const QString& sql, qsizetype& count) {
  QString out;
  out.reserve(sql.size() + 16);
  count = 0;
  QChar quote;  // inside '...' or "..." when set
  for (qsizetype i = 0; i < sql.size(); ++i) {
    const QChar c = sql.at(i);
    if (!quote.isNull()) {
      out.append(c);
      // A doubled quote needs no case of its own: in 'it''s ?' the second quote ends the string
      // and the third opens it again at once, so the question mark stays quoted.
      if (c == quote) quote = QChar();
      continue;
    }
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      quote = c;
      out.append(c);
    } else if (c == QLatin1Char('-') && sql.mid(i, 2) == QLatin1String("--")) {
      const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
      const qsizetype stop = end < 0 ? sql.size() : end;
      out.append(sql.mid(i, stop - i));
      // The loop's ++i then lands on the newline, or on the end of the text when the comment is
      // the last line.
      i = stop - 1;
    } else if (c == QLatin1Char('/') && sql.mid(i, 2) == QLatin1String("/*")) {
      const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
      const qsizetype stop = end < 0 ? sql.size() : end + 2;
      out.append(sql.mid(i, stop - i));
      i = stop - 1;
    } else if (c == QLatin1Char('?')) {
      out.append(QLatin1Char('$')).append(QString::number(++count));
    } else {
      out.append(c);
    }
  }
  return out;
}

std::unique_ptr<EngineSession> openPostgresSession(const DatabaseLocation& location,
                                                   QSqlError& error) {
  // Several servers as libpq lists them: hosts and ports separated by commas, in one order.
  QStringList hosts;
  QStringList ports;
  for (const auto& [hostName, portNumber] : location.servers) {
    hosts << hostName;
    ports << QString::number(portNumber);
  }
  const QByteArray host = hosts.join(QLatin1Char(',')).toUtf8();
  const QByteArray port = ports.join(QLatin1Char(',')).toUtf8();
  const QByteArray user = location.user.toUtf8();
  const QByteArray database = location.database.toUtf8();
  const QByteArray timeout = QByteArray::number(kPostgresConnectTimeoutSeconds);
  const QByteArray password = qEnvironmentVariable("HOX_DB_PASSWORD").toUtf8();
  std::vector<const char*> keys = {"host",           "port", "user", "dbname", "connect_timeout",
                                   "client_encoding"};
  std::vector<const char*> values = {host.constData(),     port.constData(),    user.constData(),
                                     database.constData(), timeout.constData(), "UTF8"};
  // Set only when given: otherwise libpq reads PGPASSWORD or ~/.pgpass itself.
  if (!password.isEmpty()) {
    keys.push_back("password");
    values.push_back(password.constData());
  }
  // The location's libpq options after the layer's: libpq takes the last value of a key.
  std::vector<std::pair<QByteArray, QByteArray>> options;
  for (const auto& [key, value] : location.libpqOptions)
    options.emplace_back(key.toUtf8(), value.toUtf8());
  for (const auto& [key, value] : options) {
    keys.push_back(key.constData());
    values.push_back(value.constData());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  auto handle = std::make_shared<PgHandle>();
  handle->conn = PQconnectdbParams(keys.data(), values.data(), 0);
  if (!handle->conn || PQstatus(handle->conn) != CONNECTION_OK) {
    error = connectionError(handle->conn);
    return nullptr;
  }
  PQsetNoticeProcessor(handle->conn, noticeToLog, nullptr);
  return std::make_unique<PostgresSession>(std::move(handle));
}

}  // namespace hoxdb
