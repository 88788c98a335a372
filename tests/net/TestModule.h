#pragma once
// A small server object for the transport tests: echo, sum, a per-instance counter, a slow
// call, faults.

#include <QJsonArray>
#include <QThread>
#include <atomic>
#include <stdexcept>

#include "appserver/net/RemoteDataModule.h"
#include "appserver/net/ServerRegistry.h"
#include "wire/RpcFault.h"

inline constexpr char kTestServerName[] = "Test.rdmEcho";

class TestModule : public appserver::RemoteDataModule {
 public:
  TestModule() : createdOn(QThread::currentThread()) { ++alive; }
  ~TestModule() override { --alive; }

  wire::JsonText call(const QString& method, const QJsonArray& params) override {
    if (method == "echo") return params.isEmpty() ? QJsonValue() : params.at(0);
    if (method == "params") return params;
    if (method == "sum") {
      double total = 0;
      for (const QJsonValue& value : params) {
        if (!value.isDouble()) throw wire::RpcFault(wire::rpc::kInvalidParams, "sum takes numbers");
        total += value.toDouble();
      }
      return total;
    }
    // The first call on an object gives 1, so a repeated 1 points to a new instance.
    if (method == "count") return ++calls;
    if (method == "thread") return QThread::currentThread() == createdOn;
    if (method == "text") return QString(params.at(0).toInt(), QLatin1Char('x'));
    if (method == "slow") {
      QThread::msleep(params.at(0).toInt());  // a call that keeps its worker busy
      return true;
    }
    // Unlike the faults below, this carries no RPC code.
    if (method == "crash") throw std::runtime_error("no such table: PARAMEMPRESA");
    if (method == "internal") throw wire::RpcFault(wire::rpc::kInternalError, "table missing");
    throw wire::RpcFault(wire::rpc::kMethodNotFound, QString("unknown method \"%1\"").arg(method));
  }

  static inline std::atomic<int> alive{0};
  QThread* createdOn;
  int calls = 0;
};

inline appserver::ServerRegistry testRegistry() {
  appserver::ServerRegistry registry;
  registry.add(kTestServerName, [] { return std::make_unique<TestModule>(); });
  return registry;
}
