#pragma once
// The application server's transport: one TCP listener on its own thread, a fixed pool of
// worker threads with an event loop each, one Connection per accepted socket on the least
// loaded worker, where all its requests are served in order. Sockets only move lines; each
// connection's Dispatcher serves them. What the connections buffer is held to one budget.

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

#include "appserver/net/CompanyRights.h"
#include "appserver/net/HealthService.h"
#include "appserver/net/LoginService.h"
#include "appserver/net/RemoteDataModule.h"
#include "appserver/net/ServerRegistry.h"
#include "wire/Rpc.h"

class QThread;

namespace appserver {

class AddressCounts;
class BufferBudget;
class Listener;
class ServerTls;
class Worker;

struct RpcServerOptions {
  QHostAddress address = QHostAddress(QHostAddress::LocalHost);
  quint16 port = 0;  // 0: an ephemeral port, read back with serverPort()
  int workerThreads = 4;
  qsizetype maxFrameSize = wire::rpc::kDefaultMaxFrameSize;  // one line, without "\n"
  int idleTimeoutMs = 5 * 60 * 1000;  // closed after no complete request for this long
  int frameTimeoutMs = 30 * 1000;     // closed when a started line is not complete by then
  int loginTimeoutMs = 10 * 1000;     // closed when not logged in by then (login required)
  int handshakeTimeoutMs = 10 * 1000;  // closed when the TLS handshake is not done by then
  qsizetype maxPendingOutput = 16 * 1024 * 1024;  // replies one client has not read yet
  qint64 maxBufferedBytes = 256 * 1024 * 1024;    // input and output of all connections
  int closeGraceMs = 5000;    // how long a closing connection may take to flush its last reply
  int maxConnections = 1000;  // connections beyond are closed at once
  // Connections from one address beyond this are closed at once (0: no limit). Loopback
  // clients are not limited while no login is required.
  int maxConnectionsPerAddress = 0;
  std::shared_ptr<ServerTls> tls;        // set: every connection speaks TLS with it
  std::shared_ptr<LoginService> login;   // set: serves "login" (and requires it if it says so)
  std::shared_ptr<RightsService> rights;  // the users' rights, enforced where login is required
  std::shared_ptr<HealthService> health;  // set: serves "health"
};

// Raised by start() with a reason for the operator (address in use, a worker hook failed).
class RpcServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RpcServer {
 public:
  explicit RpcServer(ServerRegistry registry, RpcServerOptions options = {},
                     WorkerHooks hooks = {});
  ~RpcServer();  // stops
  RpcServer(const RpcServer&) = delete;
  RpcServer& operator=(const RpcServer&) = delete;

  // Starts the workers (running threadStarted on each), then listens. Throws RpcServerError.
  void start();
  // Closes the listener, then every connection, runs threadFinished on each worker and joins
  // the threads. Safe to call twice.
  void stop();

  bool isRunning() const { return running_; }
  QHostAddress serverAddress() const;
  quint16 serverPort() const;
  // Connections accepted and not yet closed, on all workers.
  int connectionCount() const;
  // Bytes that the connections hold in their buffers now.
  qint64 bufferedBytes() const;

 private:
  void dispatchDescriptor(qintptr descriptor);
  // Closes an accepted descriptor at once, with a log line at most once a second per kind
  // of refusal (the latest reason, and how many were refused since the last line).
  void refuse(qintptr descriptor, const char* kind, const QString& reason);

  const ServerRegistry registry_;
  const RpcServerOptions options_;
  const WorkerHooks hooks_;
  const std::unique_ptr<BufferBudget> budget_;
  const std::unique_ptr<AddressCounts> addressCounts_;
  bool running_ = false;
  std::unique_ptr<QThread> listenerThread_;
  Listener* listener_ = nullptr;  // lives on listenerThread_
  QList<QThread*> workerThreads_;
  QList<Worker*> workers_;  // each lives on the thread of the same index
  QHostAddress boundAddress_;
  quint16 boundPort_ = 0;
  std::atomic<int> nextConnectionId_{1};
  QHash<QString, qint64> refusalsUnlogged_;  // on the listener thread: per kind
  QHash<QString, qint64> refusalLoggedAtMs_;
};

}  // namespace appserver
