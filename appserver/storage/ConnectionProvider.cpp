/*
 * Keeps one named Qt database connection per thread, since Qt ties a connection to the thread that
 * created it. A thread opens its connection, fetches it as often as needed and closes it again;
 * the mutex guards the shared map from thread to name, not the database work itself.
 */
#include "ConnectionProvider.h"

#include <QSqlError>
#include <QThread>
#include <atomic>

#include "Sql.h"
#include "StorageError.h"

namespace appserver::storage {

namespace {
// Waits this long for another writer before an SQLite statement gives up.
constexpr int kSqliteBusyTimeoutMs = 10000;
constexpr int kPostgresConnectTimeoutSeconds = 5;

// Qt's connection names are global to the process; the serial keeps two providers on the same
// thread from sharing one.
std::atomic<int> providerSerial{0};

void configure(QSqlDatabase& db, const DatabaseLocation& location) {
  if (location.engine == Engine::Sqlite) {
    db.setDatabaseName(location.sqlitePath);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyTimeoutMs));
    return;
  }
  db.setHostName(location.host);
  db.setPort(location.port);
  db.setUserName(location.user);
  // Without it libpq reads PGPASSWORD or ~/.pgpass itself.
  const QString password = qEnvironmentVariable("HOX_DB_PASSWORD");
  // Set just when present, so that an empty value does not get in the way of libpq's own lookup.
  if (!password.isEmpty()) db.setPassword(password);
  db.setDatabaseName(location.database);
  db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(kPostgresConnectTimeoutSeconds));
}
}  // namespace

ConnectionProvider::ConnectionProvider(DatabaseLocation location)
    : location_(std::move(location)),
      dialect_(location_.engine),
      namePrefix_(QStringLiteral("hox-storage-%1-").arg(++providerSerial)) {}

ConnectionProvider::~ConnectionProvider() {
  QMutexLocker lock(&mutex_);
  for (const QString& name : std::as_const(names_)) QSqlDatabase::removeDatabase(name);
}

// For the first provider and a thread object at address 0x7f10 this gives "hox-storage-1-7f10".
QString ConnectionProvider::connectionName(QThread* thread) const {
  return namePrefix_ + QString::number(reinterpret_cast<quintptr>(thread), 16);
}

void ConnectionProvider::openForThisThread() {
  QThread* thread = QThread::currentThread();
  const QString name = connectionName(thread);
  {
    QMutexLocker lock(&mutex_);
    // A second call on the same thread changes nothing. The lock can be released before the slow
    // open, because a thread's entry is added by that thread alone.
    if (names_.contains(thread)) return;
  }
  if (!QSqlDatabase::isDriverAvailable(dialect_.driverName()))
    throw StorageError(
        QStringLiteral("the Qt SQL driver %1 is not installed").arg(dialect_.driverName()));
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(dialect_.driverName(), name);
    configure(db, location_);
    try {
      if (!db.open())
        throw StorageError(QStringLiteral("cannot open database %1: %2")
                               .arg(location_.displayText(), db.lastError().text().simplified()),
                           db.lastError());
      // Run on each new connection, as session settings do not carry over from one to another.
      for (const QString& statement : dialect_.sessionStatements(location_.schema))
        execStatement(db, statement);
    } catch (...) {
      db.close();
      // Qt wants no handle left on a connection when it is removed, so `db` is emptied first.
      db = QSqlDatabase();
      QSqlDatabase::removeDatabase(name);
      throw;
    }
  }
  QMutexLocker lock(&mutex_);
  // Entered after the open and the session statements have succeeded, so connectionForThisThread()
  // does not hand out a half-prepared connection.
  names_.insert(thread, name);
}

void ConnectionProvider::closeForThisThread() {
  QString name;
  {
    QMutexLocker lock(&mutex_);
    name = names_.take(QThread::currentThread());
  }
  if (name.isEmpty()) return;
  // The temporary handle is gone by the end of this statement, before the removal below; `false`
  // keeps Qt from reopening the connection just to close it.
  QSqlDatabase::database(name, false).close();
  QSqlDatabase::removeDatabase(name);
}

QSqlDatabase ConnectionProvider::connectionForThisThread() const {
  QString name;
  {
    QMutexLocker lock(&mutex_);
    name = names_.value(QThread::currentThread());
  }
  if (name.isEmpty())
    throw StorageError(QStringLiteral("no database connection is open on this thread"));
  // With `false`, a connection that was closed meanwhile is returned as it is, not silently
  // reopened without its session statements.
  return QSqlDatabase::database(name, false);
}

}  // namespace appserver::storage
