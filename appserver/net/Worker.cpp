#include "appserver/net/Worker.h"

#include <unistd.h>

#include "appserver/net/Connection.h"
#include "appserver/net/NetLog.h"

namespace appserver {

Worker::Worker(int index, const ServerRegistry& registry, const RpcServerOptions& options,
               const WorkerHooks& hooks, BufferBudget& budget, AddressCounts& addressCounts)
    : index_(index),
      registry_(registry),
      options_(options),
      hooks_(hooks),
      budget_(budget),
      addressCounts_(addressCounts) {}

void Worker::adopt(qintptr descriptor, int connectionId, const QHostAddress& counted) {
  Connection* connection = stopping_ ? nullptr
                                     : new Connection(descriptor, connectionId, registry_, options_,
                                                      budget_, turns_, this);
  if (!connection || !connection->isValid()) {
    delete connection;
    ::close(static_cast<int>(descriptor));
    release(counted);
    return;
  }
  connect(connection, &Connection::finished, this, [this, connection, counted] {
    release(counted);
    connection->deleteLater();
  });
}

void Worker::release(const QHostAddress& counted) {
  if (!counted.isNull()) addressCounts_.remove(counted);
  --load_;
}

QString Worker::startUp() {
  try {
    if (hooks_.threadStarted) hooks_.threadStarted();
    // Set after the hook has returned: if it throws, shutDown() skips threadFinished.
    started_ = true;
    return {};
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
}

void Worker::shutDown() {
  stopping_ = true;
  // Modules go before the thread's resources that they may use.
  for (Connection* connection : findChildren<Connection*>(Qt::FindDirectChildrenOnly)) {
    connection->abort();
    delete connection;
  }
  if (!started_ || !hooks_.threadFinished) return;
  try {
    hooks_.threadFinished();
  } catch (const std::exception& e) {
    qCWarning(lcRpc).noquote() << "worker" << index_
                               << "end hook failed:" << logSafe(e.what(), 500);
  } catch (...) {
    qCWarning(lcRpc).noquote() << "worker" << index_ << "end hook failed";
  }
}

}  // namespace appserver
