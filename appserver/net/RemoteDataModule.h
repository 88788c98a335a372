#pragma once
// What the RPC server needs of a server object: the remote data modules that connections open
// by name. The transport knows nothing of the database; a module's factory runs on the worker
// thread that serves the connection, so a module may use that thread's database connection.

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <memory>

#include "appserver/net/SessionIdentity.h"
#include "wire/JsonText.h"

namespace appserver {

class RemoteDataModule {
 public:
  virtual ~RemoteDataModule() = default;
  // Runs one method with its positional parameters and returns its result as JSON text (for
  // the methods of this project, a wire::ServerResult written with writeServerResult). Throws
  // wire::RpcFault for protocol faults: an unknown method (kMethodNotFound), wrong parameters
  // (kInvalidParams), or an internal error (kInternalError, with a message fit for the operator's
  // log, not the database's).
  virtual wire::JsonText call(const QString& method, const QJsonArray& params) = 0;
  // Tells the module who its connection's user is, right after it was created. The identity
  // belongs to the connection and outlives the module; a login may still change it.
  virtual void attachSession(const SessionIdentity& identity) { (void)identity; }
};

using RemoteDataModuleFactory = std::function<std::unique_ptr<RemoteDataModule>()>;

// Hooks that run on each worker thread: once when it starts (open the thread's database
// connection), once before it ends (close it). Either may be empty.
struct WorkerHooks {
  std::function<void()> threadStarted;
  std::function<void()> threadFinished;
};

}  // namespace appserver
