#include "appserver/parts/MethodTable.h"

#include "wire/RpcFault.h"

namespace appserver {

namespace {

// Modules point here until attachSession() is called, so session_ can be dereferenced without a
// null check.
const SessionIdentity kAnonymous;

[[noreturn]] void invalid(const QString& message) {
  throw wire::RpcFault(wire::rpc::kInvalidParams, message);
}

}  // namespace

void checkArguments(const Method& method, const QJsonArray& params) {
  qsizetype required = 0;
  for (const Argument& argument : method.arguments)
    if (!argument.optional) ++required;
  if (params.size() < required || params.size() > method.arguments.size())
    invalid(QStringLiteral("%1 takes %2 argument(s), got %3")
                .arg(method.name)
                .arg(required)
                .arg(params.size()));
  for (qsizetype i = 0; i < params.size(); ++i) {
    const Argument& argument = method.arguments.at(i);
    if (argument.kind != ArgumentKind::Text) continue;
    if (!params.at(i).isString())
      invalid(QStringLiteral("%1: argument %2 must be a string").arg(method.name).arg(i + 1));
    // PostgreSQL cannot take a NUL in a text, SQLite would cut the text there: refused alike.
    if (params.at(i).toString().contains(QChar(0)))
      invalid(QStringLiteral("%1: argument %2 holds a NUL character").arg(method.name).arg(i + 1));
    if (argument.maxLength > 0 && params.at(i).toString().size() > argument.maxLength)
      invalid(QStringLiteral("%1: argument %2 must be a string of at most %3 characters")
                  .arg(method.name)
                  .arg(i + 1)
                  .arg(argument.maxLength));
  }
}

MethodTableModule::MethodTableModule(std::shared_ptr<const ServerObject> object,
                                     hoxdb::Connection& connection, MethodGate gate)
    : object_(std::move(object)),
      connection_(connection),
      gate_(std::move(gate)),
      session_(&kAnonymous) {}

wire::JsonText MethodTableModule::call(const QString& name, const QJsonArray& params) {
  for (const Method& method : object_->methods) {
    if (method.name != name) continue;
    checkArguments(method, params);
    if (gate_) {
      // An answer from the gate replaces the handler's result; an empty optional lets the call go
      // on.
      if (std::optional<wire::JsonText> answer =
              gate_(MethodCall{*object_, method, params, *session_, connection_}))
        return *std::move(answer);
    }
    return method.handler(MethodContext{connection_, *session_}, params);
  }
  throw wire::RpcFault(wire::rpc::kMethodNotFound,
                       QStringLiteral("%1 has no method %2").arg(object_->name, name));
}

}  // namespace appserver
