#include "db/Connection.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "db/DbLog.h"
#include "db/WriteQueue.h"

namespace hoxdb {

namespace {

// Statements kept prepared per connection. The server's statements are constants, so this
// only bounds a client that would run ever new texts.
constexpr qsizetype kMaxPreparedStatements = 64;

DatabaseError openFailure(const DatabaseLocation& location, const QString& reason,
                          const QSqlError& error = {}) {
  return DatabaseError(
      QStringLiteral("cannot open database %1: %2")
          .arg(location.displayText(), reason.simplified()),
      QStringLiteral("Não foi possível abrir o banco de dados %1.").arg(location.displayText()),
      error);
}

// The device and inode of the file at `path`; nothing when there is none.
std::optional<std::pair<quint64, quint64>> fileIdentity(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return std::make_pair(quint64(info.st_dev), quint64(info.st_ino));
}

}  // namespace

Connection::Connection(const DatabaseLocation& location, const QString& name, Missing missing,
                       std::shared_ptr<ConnectionHealth> health, Opening opening)
    : location_(location),
      dialect_(location.engine),
      name_(name),
      missing_(missing),
      health_(health ? std::move(health)
                     : std::make_shared<ConnectionHealth>(location.displayText())),
      writeQueue_(dialect_.writeQueue(location_)) {
  if (opening == Opening::Now) openFirst();
}

void Connection::openFirst() {
  const bool sqlite = location_.engine == Engine::Sqlite;
  const bool creating = sqlite && !QFileInfo::exists(location_.sqlitePath);
  QSqlError error;
  const QString failure = openSession(error);
  if (!failure.isEmpty()) throw openFailure(location_, failure, error);
  if (sqlite) {
    if (creating) qCWarning(lcDb, "created new database %s", qPrintable(location_.sqlitePath));
    fileId_ = fileIdentity(location_.sqlitePath);
  }
  openedAt_ = health_->losses();
  everOpened_ = true;
}

Connection::~Connection() {
  // Statements belong to the session; they go before it closes.
  statements_.clear();
  session_.reset();
}

bool Connection::isOpen() const {
  return session_ && session_->isOpen();
}

void Connection::close() {
  if (session_) session_->close();
}

// Returns the failure as text instead of throwing, because the constructor and reopen() each wrap
// it in a DatabaseError of their own. The session statements run through execDirect(), whose
// exception is caught here for that reason.
QString Connection::openSession(QSqlError& error) {
  session_ = dialect_.openSession(location_, missing_ == Missing::Create, error);
  if (!session_) return error.text();
  try {
    for (const QString& statement :
         dialect_.sessionStatements(location_.schema, missing_ == Missing::Create))
      execDirect(statement);
    return {};
  } catch (const DatabaseError& failure) {
    error = failure.sqlError();
    // A session whose setup statements failed is dropped, so nothing runs on a half-configured
    // one; openedSession() then refuses until a reopen succeeds.
    session_.reset();
    return QString::fromStdString(failure.what());
  }
}

void Connection::fail(const QString& sql, const QSqlError& error) {
  // Both fields are set before the throw: suspect_ makes the next ensureUsable() test the session,
  // and lastFailure_ is the reason it logs if the test fails.
  suspect_ = true;
  lastFailure_ = error.text();
  // One log line: PostgreSQL's messages span several.
  const QString message = QStringLiteral("SQL failed: %1 [%2] (statement: %3)")
                              .arg(error.text(), error.nativeErrorCode(), sql)
                              .simplified();
  throw DatabaseError(message, QStringLiteral("O banco de dados recusou o comando."), error);
}

EngineSession& Connection::openedSession(const QString& sql) {
  if (!session_ && !everOpened_) openFirst();
  // Only after a reconnect that failed; the next use tries again.
  if (!session_)
    fail(sql, QSqlError(QStringLiteral("the connection is closed"), QString(),
                        QSqlError::ConnectionError));
  return *session_;
}

std::shared_ptr<PreparedStatement> Connection::prepared(const QString& sql, qsizetype valueCount) {
  const auto found = statements_.constFind(sql);
  // A cached statement is reused only while idle, since running it again would disturb the rows a
  // caller is still reading. The count check comes before inUse is set, so a mismatch leaves the
  // entry idle.
  if (found != statements_.constEnd() && !(*found)->inUse) {
    if ((*found)->valueCount != valueCount)
      throw DatabaseError(QStringLiteral("statement takes %1 value(s), got %2 (statement: %3)")
                              .arg((*found)->valueCount)
                              .arg(valueCount)
                              .arg(sql),
                          QStringLiteral("Erro interno na consulta ao banco de dados."));
    (*found)->inUse = true;
    return *found;
  }
  // prepareNew() does not touch statements_, so the iterator found above can still be compared
  // afterwards.
  std::shared_ptr<PreparedStatement> statement = prepareNew(sql, valueCount, true);
  // The same text still running (a nested use) gets a statement of its own, not kept.
  if (found == statements_.constEnd()) {
    // At 64 entries all idle statements go at once, not just the oldest. Those in use stay, so the
    // map can pass 64 while many run together.
    if (statements_.size() >= kMaxPreparedStatements)
      statements_.removeIf([](const auto& entry) { return !entry.value()->inUse; });
    statements_.insert(sql, statement);
  }
  return statement;
}

std::shared_ptr<PreparedStatement> Connection::prepareNew(const QString& sql, qsizetype valueCount,
                                                          bool keep) {
  QSqlError error;
  auto statement = std::make_shared<PreparedStatement>();
  statement->engine = openedSession(sql).prepare(sql, valueCount, keep, error);
  if (!statement->engine) fail(sql, error);
  statement->valueCount = valueCount;
  statement->inUse = true;
  return statement;
}

Rows Connection::exec(const QString& sql, const QVariantList& values) {
  return run(prepared(sql, values.size()), sql, values);
}

Rows Connection::execOnce(const QString& sql, const QVariantList& values) {
  return run(prepareNew(sql, values.size(), false), sql, values);
}

Rows Connection::run(std::shared_ptr<PreparedStatement> statement, const QString& sql,
                     const QVariantList& values) {
  Rows rows(statement);  // resets the statement on every way out
  if (!statement->engine->run(values)) fail(sql, statement->engine->lastError());
  return rows;
}

void Connection::execDirect(const QString& sql) {
  QSqlError error;
  if (!openedSession(sql).execDirect(sql, error)) fail(sql, error);
}

bool Connection::isAlive() {
  QSqlError error;
  // Calls the session directly rather than the member execDirect(), which would throw and
  // overwrite lastFailure_, the reason that ensureUsable() reports afterwards.
  return isOpen() && session_->execDirect(QStringLiteral("SELECT 1"), error);
}

void Connection::checkFileUnchanged() const {
  if (!fileId_ || fileIdentity(location_.sqlitePath) == fileId_) return;
  throw DatabaseError(
      QStringLiteral("the database file %1 was deleted or replaced while the server had it "
                     "open; writes are refused until the server is restarted on the right file")
          .arg(location_.sqlitePath),
      QStringLiteral("Erro ao gravar no banco de dados."));
}

void Connection::checkWalIndexWritable() const {
  if (!fileId_) return;
  const QByteArray walIndex = QFile::encodeName(location_.sqlitePath + QStringLiteral("-shm"));
  if (::access(walIndex.constData(), W_OK) == 0 || errno == ENOENT) return;
  const QString reason = QString::fromLocal8Bit(std::strerror(errno));
  throw DatabaseError(
      QStringLiteral("the WAL index %1-shm of the database cannot be written (%2): reads and "
                     "writes are refused until it can (an immutable attribute, a read-only "
                     "file system)")
          .arg(location_.sqlitePath, reason),
      QStringLiteral("O banco de dados %1 não está acessível.").arg(location_.displayText()));
}

void Connection::reopen() {
  // Statements belong to the old session; they go before it closes.
  statements_.clear();
  broken_ = true;
  session_.reset();
  // Opening a file that has gone would create an empty database in its place.
  if (fileId_ && fileIdentity(location_.sqlitePath) != fileId_)
    throw DatabaseError(
        QStringLiteral("database %1 cannot be opened again: its file was deleted or replaced")
            .arg(location_.displayText()),
        QStringLiteral("O banco de dados %1 não está acessível.").arg(location_.displayText()),
        {}, true);
  QSqlError error;
  const QString failure = openSession(error);
  if (!failure.isEmpty())
    throw DatabaseError(
        QStringLiteral("database %1 cannot be reached: %2")
            .arg(location_.displayText(), failure.simplified()),
        QStringLiteral("O banco de dados %1 não está acessível.").arg(location_.displayText()),
        error, true);
  broken_ = false;
  suspect_ = false;
  openedAt_ = health_->losses();
  health_->reportRestored();
}

void Connection::ensureUsable() {
  checkWalIndexWritable();
  if (!everOpened_) {
    openFirst();
    return;
  }
  if (inTransaction_) return;
  if (broken_) {
    reopen();
    return;
  }
  if (!suspect_) return;
  suspect_ = false;
  if (isAlive()) return;
  health_->reportLoss(openedAt_, lastFailure_);
  reopen();
}

bool Connection::recoverAfter(const DatabaseError& error) {
  if (inTransaction_) return false;
  if (broken_)
    reopen();  // the failure came from a connection already known lost
  else {
    suspect_ = false;
    // The session answers, so the statement itself was at fault; false makes read() and write()
    // rethrow the error.
    if (isAlive()) return false;
    // The driver's text is preferred as the reason; errors raised without a driver error have only
    // what().
    health_->reportLoss(openedAt_, error.sqlError().text().isEmpty()
                                       ? QString::fromStdString(error.what())
                                       : error.sqlError().text());
    reopen();
  }
  return true;
}

}  // namespace hoxdb
