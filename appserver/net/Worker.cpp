/*
 * Turns each accepted descriptor into a child Connection, behind a TlsTunnel when TLS is
 * configured, and gives back the load counted by reserve() once that connection fails or finishes.
 * startUp() and shutDown() bracket this work with the worker hooks. Once shutDown() has set the
 * stopping flag, adopt() just closes what still arrives.
 */
#include "appserver/net/Worker.h"

#include <unistd.h>

#include "appserver/net/Connection.h"
#include "appserver/net/NetLog.h"
#include "appserver/net/TlsTunnel.h"

namespace appserver {

Worker::Worker(int index, const ServerRegistry& registry, const RpcServerOptions& options,
               const WorkerHooks& hooks, BufferBudget& budget)
    : index_(index), registry_(registry), options_(options), hooks_(hooks), budget_(budget) {}

void Worker::adopt(qintptr descriptor, int connectionId) {
  std::optional<ConnectionPeer> peer;
  if (options_.tls && !stopping_) {
    // The Connection serves the tunnel's end of a local pair; the tunnel owns the client's
    // socket and goes when both sides have ended.
    auto* tunnel = new TlsTunnel(descriptor, *options_.tls, options_.closeGraceMs, this);
    // The tunnel took over the client's socket even when it is invalid, so the descriptor is not
    // closed here; just the reserved load is given back.
    if (!tunnel->isValid()) {
      delete tunnel;
      --load_;
      return;
    }
    descriptor = tunnel->takeConnectionEnd();
    peer = tunnel->peer();
  }
  Connection* connection = stopping_ ? nullptr
                                     : new Connection(descriptor, connectionId, registry_, options_,
                                                      budget_, turns_, this, peer);
  // While stopping, the tunnel step was skipped as well, so `descriptor` is still the client's own
  // socket and closing it drops the client.
  if (!connection || !connection->isValid()) {
    delete connection;
    ::close(static_cast<int>(descriptor));
    --load_;
    return;
  }
  connect(connection, &Connection::finished, this, [this, connection] {
    --load_;
    // Deferred, because the connection is still emitting its signal when this runs.
    connection->deleteLater();
  });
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
  // Tunnels are children of the worker, not of their connections, so they outlive the loop above;
  // their destructors abort the clients' sockets.
  qDeleteAll(findChildren<TlsTunnel*>(Qt::FindDirectChildrenOnly));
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
