/*
 * Turns a call by name into JSON arguments, sends it through the transport's Exchange and hands
 * back the decoded result as a QVariant. The transport's events are passed on to the component's
 * handlers. An error reply from the server is a complete answer, so it is turned into an Exception
 * here, after Exchange has returned normally.
 */
#include "vcl/ScktComp.h"

#include "vcl/SysUtils.h"
#include "wire/CallCodec.h"
#include "wire/RpcFault.h"

namespace rpc = wire::rpc;

QVariant TAppServer::Call(const QString& method, const QVariantList& args, TResend resend) {
  return connection_.Invoke(method, args, resend);
}

TSocketConnection::TSocketConnection(TComponent* owner) : TComponent(owner) {
  TSocketTransport::Events& events = transport_.Notify();
  // The lambdas look at the handler when the event happens, so handlers may be set or replaced
  // after construction.
  events.beforeConnect = [this] {
    if (BeforeConnect) BeforeConnect(this);
  };
  events.afterConnect = [this] {
    if (AfterConnect) AfterConnect(this);
  };
  events.afterDisconnect = [this] {
    if (AfterDisconnect) AfterDisconnect(this);
  };
  events.login = [this](bool rejected, QString& user, QString& password) {
    using Answer = TSocketTransport::LoginAnswer;
    // Without a handler the connect fails with a message that a login is required; a handler
    // returning false ends it with the silent abort.
    if (!OnLogin) return Answer::NobodyToAsk;
    return OnLogin(this, rejected, user, password) ? Answer::Given : Answer::GaveUp;
  };
}

TSocketConnection::~TSocketConnection() {
  // No AfterDisconnect here: its handler would receive a component that is being destroyed.
  transport_.Disconnect(false);
}

bool TSocketConnection::Connected() const {
  return transport_.Connected();
}

void TSocketConnection::SetConnected(bool connected) {
  transport_.CheckIdle();
  if (connected == transport_.Connected()) return;
  if (connected)
    transport_.Connect();
  else
    transport_.Disconnect(true);
}

QVariant TSocketConnection::Invoke(const QString& method, const QVariantList& args,
                                   TResend resend) {
  transport_.CheckIdle();
  wire::JsonText arguments;
  try {
    // Converted once, before any connecting or sending, so an unsupported type leaves the
    // connection untouched.
    arguments = rpc::writeArguments(args);
  } catch (const rpc::UnsupportedArgument& error) {
    throw Exception(
        QStringLiteral("Valor do tipo %1 não pode ser enviado ao servidor de aplicação.")
            .arg(error.typeName()));
  }
  rpc::CallReply reply;
  transport_.Exchange([&](qint64 id) { return rpc::encodeCall(id, method, arguments); },
                      [&](QByteArrayView line, qint64 id) {
                        // False for a line with another id makes the transport read on until the
                        // matching reply overwrites this one.
                        reply = rpc::decodeCallReply(line);
                        return reply.answers(id);
                      },
                      resend);
  if (reply.isError) {
    // The server closes the stream after a frame it could not take; so do we.
    if (reply.errorCode == rpc::kFrameTooLarge) transport_.Disconnect(true);
    throw Exception(QStringLiteral("O servidor de aplicação %1 recusou a chamada %2: %3 (%4).")
                        .arg(transport_.Address(), method, ServerFaultText(reply.errorCode),
                             reply.errorMessage));
  }
  return std::move(reply.result);
}
