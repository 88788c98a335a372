#pragma once
// One worker thread's home: adopts accepted descriptors as Connections, counts them (and
// gives back their address's count when they close), and
// runs the worker hooks on its thread.

#include <QObject>
#include <QString>
#include <atomic>

#include "appserver/net/AddressCounts.h"
#include "appserver/net/BufferBudget.h"
#include "appserver/net/RpcServer.h"
#include "appserver/net/TurnQueue.h"

namespace appserver {

class Worker : public QObject {
  Q_OBJECT

 public:
  Worker(int index, const ServerRegistry& registry, const RpcServerOptions& options,
         const WorkerHooks& hooks, BufferBudget& budget, AddressCounts& addressCounts);

  // Connections assigned to this worker and not yet closed (read from any thread).
  int load() const { return load_.load(); }
  // Counted on the listener thread when the descriptor is handed over.
  void reserve() { ++load_; }

  // These run on the worker's own thread.
  // `counted`: the address whose count of connections this one holds (null: none).
  void adopt(qintptr descriptor, int connectionId, const QHostAddress& counted);
  // Runs threadStarted; returns the failure's text, empty on success.
  QString startUp();
  // Closes every connection and runs threadFinished (when startUp succeeded).
  void shutDown();

 private:
  int index_;
  const ServerRegistry& registry_;
  const RpcServerOptions& options_;
  const WorkerHooks& hooks_;
  void release(const QHostAddress& counted);

  BufferBudget& budget_;
  AddressCounts& addressCounts_;
  TurnQueue turns_{this};
  std::atomic<int> load_{0};
  bool started_ = false;
  bool stopping_ = false;
};

}  // namespace appserver
