#include "appserver/net/RpcServer.h"

#include <QTcpServer>
#include <QThread>
#include <algorithm>

#include <unistd.h>

#include <QDateTime>

#include "appserver/net/AddressCounts.h"
#include "appserver/net/BufferBudget.h"
#include "appserver/net/Connection.h"
#include "appserver/net/EpollEventDispatcher.h"
#include "appserver/net/NetLog.h"
#include "appserver/net/Worker.h"

namespace appserver {

// The listening socket. It lives on its own thread so that accepting never waits for a
// busy thread, and so that a client in the same process may block on its own socket.
class Listener : public QTcpServer {
 public:
  explicit Listener(std::function<void(qintptr)> onAccepted) : onAccepted_(std::move(onAccepted)) {}

 protected:
  void incomingConnection(qintptr descriptor) override { onAccepted_(descriptor); }

 private:
  std::function<void(qintptr)> onAccepted_;
};

namespace {

// Runs `work` on the thread of `context` and waits for it.
template <class Work>
void runOn(QObject* context, Work&& work) {
  QMetaObject::invokeMethod(context, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

// "127.0.0.1:4000", "[::1]:4000": the form that scripts and tests read the port from.
QString addressText(const QHostAddress& address, quint16 port) {
  const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                           ? QStringLiteral("[%1]").arg(address.toString())
                           : address.toString();
  return QStringLiteral("%1:%2").arg(host).arg(port);
}

}  // namespace

RpcServer::RpcServer(ServerRegistry registry, RpcServerOptions options, WorkerHooks hooks)
    : registry_(std::move(registry)),
      options_(std::move(options)),
      hooks_(std::move(hooks)),
      budget_(std::make_unique<BufferBudget>(options_.maxBufferedBytes, options_.maxConnections)),
      addressCounts_(std::make_unique<AddressCounts>()) {}

RpcServer::~RpcServer() {
  stop();
}

void RpcServer::start() {
  if (running_) return;
  if (options_.workerThreads < 1) throw RpcServerError("the server needs at least one worker");
  running_ = true;

  QString failure;
  for (int i = 0; i < options_.workerThreads; ++i) {
    std::unique_ptr<EpollEventDispatcher> loop;
    try {
      loop = std::make_unique<EpollEventDispatcher>();
    } catch (const std::runtime_error& error) {
      failure = QStringLiteral("worker %1 could not start: %2").arg(i).arg(error.what());
      break;
    }
    auto* thread = new QThread;
    thread->setEventDispatcher(loop.release());
    thread->setObjectName(QStringLiteral("rpc-worker-%1").arg(i));
    auto* worker = new Worker(i, registry_, options_, hooks_, *budget_, *addressCounts_);
    worker->moveToThread(thread);
    workerThreads_.append(thread);
    workers_.append(worker);
    thread->start();
    runOn(worker, [&failure, worker, i] {
      const QString error = worker->startUp();
      if (!error.isEmpty() && failure.isEmpty())
        failure = QStringLiteral("worker %1 could not start: %2").arg(i).arg(error);
    });
    if (!failure.isEmpty()) break;
  }

  if (failure.isEmpty()) {
    listenerThread_ = std::make_unique<QThread>();
    listenerThread_->setObjectName(QStringLiteral("rpc-listener"));
    listener_ = new Listener([this](qintptr descriptor) { dispatchDescriptor(descriptor); });
    listener_->moveToThread(listenerThread_.get());
    listenerThread_->start();
    runOn(listener_, [this, &failure] {
      // Room for a burst of connects, so that none waits for a retransmitted handshake.
      listener_->setListenBacklogSize(std::max(50, options_.maxConnections));
      if (!listener_->listen(options_.address, options_.port)) {
        failure = QStringLiteral("cannot listen on %1:%2: %3")
                      .arg(options_.address.toString())
                      .arg(options_.port)
                      .arg(listener_->errorString());
        return;
      }
      boundAddress_ = listener_->serverAddress();
      boundPort_ = listener_->serverPort();
    });
  }

  if (!failure.isEmpty()) {
    stop();
    throw RpcServerError(failure.toStdString());
  }
  qCInfo(lcRpc).noquote() << "listening on" << addressText(boundAddress_, boundPort_) << "with"
                          << options_.workerThreads << "worker threads";
}

void RpcServer::stop() {
  if (!running_) return;
  running_ = false;
  if (listener_) {
    runOn(listener_, [this] { listener_->close(); });
    listenerThread_->quit();
    listenerThread_->wait();
    delete listener_;
    listener_ = nullptr;
    listenerThread_.reset();
  }
  // Descriptors handed over before the listener closed are queued ahead of the shutdown, so
  // every one is adopted and then closed with the rest.
  for (qsizetype i = 0; i < workers_.size(); ++i) {
    Worker* worker = workers_.at(i);
    runOn(worker, [worker] { worker->shutDown(); });
    workerThreads_.at(i)->quit();
    workerThreads_.at(i)->wait();
    delete worker;
    delete workerThreads_.at(i);
  }
  workers_.clear();
  workerThreads_.clear();
  if (boundPort_ != 0) qCInfo(lcRpc) << "listener on port" << boundPort_ << "closed";
  boundPort_ = 0;
}

QHostAddress RpcServer::serverAddress() const {
  return boundAddress_;
}

quint16 RpcServer::serverPort() const {
  return boundPort_;
}

int RpcServer::connectionCount() const {
  int count = 0;
  for (const Worker* worker : workers_) count += worker->load();
  return count;
}

qint64 RpcServer::bufferedBytes() const {
  return budget_->used();
}

void RpcServer::dispatchDescriptor(qintptr descriptor) {
  // Runs on the listener thread.
  if (connectionCount() >= options_.maxConnections) {
    refuse(descriptor, "total",
           QStringLiteral("connection limit of %1 reached (--max-connections)")
               .arg(options_.maxConnections));
    return;
  }
  QHostAddress counted;
  const bool loginRequired = options_.login && options_.login->required();
  if (options_.maxConnectionsPerAddress > 0) {
    const QHostAddress address = socketPeer(int(descriptor)).address;
    if (!address.isNull() && (loginRequired || !address.isLoopback())) {
      if (!addressCounts_->tryAdd(address, options_.maxConnectionsPerAddress)) {
        refuse(descriptor, "address",
               QStringLiteral("%1 holds %2 connections, its limit "
                              "(--max-connections-per-address)")
                   .arg(address.toString())
                   .arg(options_.maxConnectionsPerAddress));
        return;
      }
      counted = address;
    }
  }
  Worker* chosen = workers_.first();
  for (Worker* worker : workers_)
    if (worker->load() < chosen->load()) chosen = worker;
  chosen->reserve();
  const int id = nextConnectionId_++;
  QMetaObject::invokeMethod(
      chosen, [chosen, descriptor, id, counted] { chosen->adopt(descriptor, id, counted); },
      Qt::QueuedConnection);
}

void RpcServer::refuse(qintptr descriptor, const char* kind, const QString& reason) {
  ::close(int(descriptor));
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  qint64& unlogged = refusalsUnlogged_[QLatin1String(kind)];
  ++unlogged;
  qint64& loggedAt = refusalLoggedAtMs_[QLatin1String(kind)];
  if (now - loggedAt < 1000) return;
  qCWarning(lcRpc).noquote()
      << QStringLiteral("refused %1 client(s) at once: %2").arg(unlogged).arg(reason);
  unlogged = 0;
  loggedAt = now;
}

}  // namespace appserver
