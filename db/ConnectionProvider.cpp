#include "db/ConnectionProvider.h"

#include <QThread>
#include <atomic>

namespace hoxdb {

namespace {
std::atomic<int> providerSerial{0};
}

ConnectionProvider::ConnectionProvider(DatabaseLocation location)
    : location_(std::move(location)),
      dialect_(location_.engine),
      namePrefix_(QStringLiteral("hox-db-%1-").arg(++providerSerial)),
      health_(std::make_shared<ConnectionHealth>(location_.displayText())) {}

ConnectionProvider::~ConnectionProvider() {
  QMutexLocker lock(&mutex_);
  connections_.clear();
}

void ConnectionProvider::openForThisThread(Connection::Opening opening) {
  QThread* thread = QThread::currentThread();
  {
    QMutexLocker lock(&mutex_);
    if (connections_.contains(thread)) return;
  }
  const QString name = namePrefix_ + QString::number(reinterpret_cast<quintptr>(thread), 16);
  const Connection::Missing missing = opening == Connection::Opening::Now
                                          ? Connection::Missing::Create
                                          : Connection::Missing::Refuse;
  auto connection = std::make_shared<Connection>(location_, name, missing, health_, opening);
  QMutexLocker lock(&mutex_);
  connections_.insert(thread, std::move(connection));
}

void ConnectionProvider::closeForThisThread() {
  std::shared_ptr<Connection> connection;
  {
    QMutexLocker lock(&mutex_);
    connection = connections_.take(QThread::currentThread());
  }
  // Closed here, on its own thread, outside the lock.
}

Connection& ConnectionProvider::connectionForThisThread() const {
  QMutexLocker lock(&mutex_);
  const auto found = connections_.constFind(QThread::currentThread());
  if (found == connections_.constEnd())
    throw DatabaseError(QStringLiteral("no database connection is open on this thread"),
                        QStringLiteral("Não há conexão com o banco de dados."));
  // The map holds pointers, so this reference survives other threads' inserts; it ends with
  // closeForThisThread().
  return **found;
}

}  // namespace hoxdb
