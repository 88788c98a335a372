#include "db/Connection.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "db/DbLog.h"
#include "db/SqliteSetup.h"
#include "db/WriteQueue.h"

namespace hoxdb {

namespace {

// Statements kept prepared per connection. The server's statements are constants, so this
// only bounds a client that would run ever new texts.
constexpr qsizetype kMaxPreparedStatements = 64;

void configure(QSqlDatabase& db, const DatabaseLocation& location, const SqlDialect& dialect) {
  db.setConnectOptions(dialect.connectOptions());
  if (location.engine == Engine::Sqlite) {
    db.setDatabaseName(location.sqlitePath);
    return;
  }
  db.setHostName(location.host);
  db.setPort(location.port);
  db.setUserName(location.user);
  db.setDatabaseName(location.database);
  // Set only when given: otherwise libpq reads PGPASSWORD or ~/.pgpass itself.
  const QString password = qEnvironmentVariable("HOX_DB_PASSWORD");
  if (!password.isEmpty()) db.setPassword(password);
}

DatabaseError openFailure(const DatabaseLocation& location, const QString& reason,
                          const QSqlError& error = {}) {
  return DatabaseError(QStringLiteral("cannot open database %1: %2")
                           .arg(location.displayText(), reason.simplified()),
                       QStringLiteral("Não foi possível abrir o banco de dados %1.")
                           .arg(location.displayText()),
                       error);
}

}  // namespace

Connection::Connection(const DatabaseLocation& location, const QString& name, Missing missing,
                       std::shared_ptr<ConnectionHealth> health)
    : location_(location),
      dialect_(location.engine),
      name_(name),
      missing_(missing),
      health_(health ? std::move(health)
                     : std::make_shared<ConnectionHealth>(location.displayText())) {
  openDriver();
  openedAt_ = health_->losses();
}

Connection::~Connection() {
  statements_.clear();
  QSqlDatabase::database(name_, false).close();
  QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase Connection::database() const {
  return QSqlDatabase::database(name_, false);
}

void Connection::openDriver() {
  const QString driver = dialect_.driverName();
  if (!QSqlDatabase::isDriverAvailable(driver))
    throw DatabaseError(QStringLiteral("the Qt SQL driver %1 is not installed").arg(driver),
                        QStringLiteral("O acesso ao banco de dados %1 não está instalado (driver "
                                       "%2 do Qt).")
                            .arg(location_.displayText(), driver));
  if (location_.engine == Engine::Sqlite) {
    // Opening a missing file would create an empty database without any table.
    if (missing_ == Missing::Refuse && !QFileInfo(location_.sqlitePath).isFile())
      throw DatabaseError(
          QStringLiteral("database not found: %1").arg(location_.displayText()),
          QStringLiteral("O banco de dados não foi encontrado: %1.").arg(location_.displayText()));
    prepareSqliteForThreads();
  }
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name_);
    configure(db, location_, dialect_);
    QSqlError error;
    const QString failure = openSession(db, error);
    if (!failure.isEmpty()) {
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(name_);
      throw openFailure(location_, failure, error);
    }
  }
  if (location_.engine == Engine::Sqlite)
    writeQueue_ = &WriteQueue::forFile(QFileInfo(location_.sqlitePath).canonicalFilePath());
}

QString Connection::openSession(QSqlDatabase& db, QSqlError& error) {
  if (!db.open()) {
    error = db.lastError();
    return error.text();
  }
  try {
    for (const QString& statement :
         dialect_.sessionStatements(location_.schema, missing_ == Missing::Create))
      execDirect(statement);
    return {};
  } catch (const DatabaseError& failure) {
    error = failure.sqlError();
    db.close();
    return QString::fromStdString(failure.what());
  }
}

void Connection::fail(const QString& sql, const QSqlError& error) {
  suspect_ = true;
  lastFailure_ = error.text();
  // One log line: PostgreSQL's messages span several.
  const QString message = QStringLiteral("SQL failed: %1 [%2] (statement: %3)")
                              .arg(error.text(), error.nativeErrorCode(), sql)
                              .simplified();
  throw DatabaseError(message, QStringLiteral("O banco de dados recusou o comando."), error);
}

std::shared_ptr<PreparedStatement> Connection::prepared(const QString& sql, qsizetype valueCount) {
  const auto found = statements_.constFind(sql);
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
  std::shared_ptr<PreparedStatement> statement = prepareNew(sql, valueCount);
  // The same text still running (a nested use) gets a statement of its own, not kept.
  if (found == statements_.constEnd()) {
    if (statements_.size() >= kMaxPreparedStatements)
      statements_.removeIf([](const auto& entry) { return !entry.value()->inUse; });
    statements_.insert(sql, statement);
  }
  return statement;
}

std::shared_ptr<PreparedStatement> Connection::prepareNew(const QString& sql,
                                                          qsizetype valueCount) {
  auto statement = std::make_shared<PreparedStatement>();
  statement->query = QSqlQuery(database());
  // Forward-only saves SQLite a copy of the rows. PostgreSQL's driver then streams the rows
  // and loses them when another statement runs before they are read; it reads them whole.
  statement->query.setForwardOnly(location_.engine == Engine::Sqlite);
  if (!statement->query.prepare(sql)) fail(sql, statement->query.lastError());
  statement->valueCount = valueCount;
  statement->inUse = true;
  return statement;
}

Rows Connection::exec(const QString& sql, const QVariantList& values) {
  return run(prepared(sql, values.size()), sql, values);
}

Rows Connection::execOnce(const QString& sql, const QVariantList& values) {
  // SQLite prepares against the schema this connection last read: after another connection
  // rebuilt a table, the driver would size its row for the old columns and the run would
  // bring the new ones. A read of the schema table first makes SQLite read the schema anew.
  if (location_.engine == Engine::Sqlite)
    execDirect(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
  return run(prepareNew(sql, values.size()), sql, values);
}

Rows Connection::run(std::shared_ptr<PreparedStatement> statement, const QString& sql,
                     const QVariantList& values) {
  Rows rows(statement);  // resets the statement on every way out
  for (qsizetype i = 0; i < values.size(); ++i) statement->query.bindValue(int(i), values.at(i));
  if (!statement->query.exec()) fail(sql, statement->query.lastError());
  return rows;
}

void Connection::execDirect(const QString& sql) {
  QSqlQuery query(database());
  if (!query.exec(sql)) fail(sql, query.lastError());
}

bool Connection::isAlive() {
  QSqlDatabase db = database();
  if (!db.isOpen()) return false;
  QSqlQuery probe(db);
  return probe.exec(QStringLiteral("SELECT 1"));
}

void Connection::reopen() {
  // Statements belong to the old session; they go before it closes.
  statements_.clear();
  broken_ = true;
  QSqlDatabase db = database();
  db.close();
  QSqlError error;
  const QString failure = openSession(db, error);
  if (!failure.isEmpty())
    throw DatabaseError(QStringLiteral("database %1 cannot be reached: %2")
                            .arg(location_.displayText(), failure.simplified()),
                        QStringLiteral("O banco de dados %1 não está acessível.")
                            .arg(location_.displayText()),
                        error, true);
  broken_ = false;
  suspect_ = false;
  openedAt_ = health_->losses();
  health_->reportRestored();
}

void Connection::ensureUsable() {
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
    if (isAlive()) return false;
    health_->reportLoss(openedAt_, error.sqlError().text().isEmpty()
                                       ? QString::fromStdString(error.what())
                                       : error.sqlError().text());
    reopen();
  }
  return true;
}

}  // namespace hoxdb
