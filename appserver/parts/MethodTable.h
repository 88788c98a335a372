#pragma once
// Serves one server object from its method table: finds the method, checks the arguments
// against the table, lets the gate see the call, then runs the handler.

#include <memory>
#include <optional>

#include "appserver/net/RemoteDataModule.h"
#include "appserver/parts/ServerPart.h"

namespace appserver {

// One call as the gate sees it, before the handler runs: which method of which object, whether
// it reads or writes, its arguments (already checked against the table) and who calls.
struct MethodCall {
  const ServerObject& object;
  const Method& method;
  const QJsonArray& arguments;
  const SessionIdentity& session;
  hoxdb::Connection& connection;
};

// Runs before every handler. Returns the answer to send instead of running the handler (a
// refusal), or nothing to let the handler run; may throw wire::RpcFault.
using MethodGate = std::function<std::optional<wire::JsonText>(const MethodCall&)>;

// Throws wire::RpcFault(kInvalidParams) unless `params` fit the method's arguments: their
// number (the optional ones may be left out), their kinds, the lengths of the texts.
void checkArguments(const Method& method, const QJsonArray& params);

class MethodTableModule : public RemoteDataModule {
 public:
  // Works on `connection`, the calling thread's; `object` is shared by every connection's
  // module of that name.
  MethodTableModule(std::shared_ptr<const ServerObject> object, hoxdb::Connection& connection,
                    MethodGate gate = {});

  // Throws wire::RpcFault(kMethodNotFound) for a method the table has not.
  wire::JsonText call(const QString& method, const QJsonArray& params) override;
  void attachSession(const SessionIdentity& identity) override { session_ = &identity; }

 private:
  std::shared_ptr<const ServerObject> object_;
  hoxdb::Connection& connection_;
  MethodGate gate_;
  const SessionIdentity* session_;  // the connection's; an anonymous one until attached
};

}  // namespace appserver
