#pragma once
// A plain JSON-RPC client for tests of the real server: one socket, blocking reads with a
// bound (the server runs on threads of its own, or in another process), and raw bytes when a
// test needs to send what no real client would.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QTcpSocket>
#include <QThread>
#include <memory>
#include <optional>

#include "hox00400/shared/ParametroGestaoRemote.h"
#include "wire/Rpc.h"
#include "wire/ServerResult.h"

namespace hoxtest {

inline constexpr const char* kParametroGestaoServerName = hox00400::remote::kServerName;

// Waits for a condition that the server's threads make true, for at most `timeoutMs`.
template <class Condition>
bool eventually(Condition condition, int timeoutMs = 5000) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(5);
  }
  return true;
}

// Where a client comes from and how it speaks.
struct ClientSide {
  QHostAddress from{};  // the source address (127.0.0.2, say); any when null
  QString tlsCaFile{};  // set: TLS, with the server's certificate checked against this authority
};

class LineClient {
 public:
  // Connects to 127.0.0.1:port (TLS: to "localhost"); check connected().
  explicit LineClient(quint16 port, int timeoutMs = 5000, const ClientSide& side = {});
  bool connected() const;
  // The socket's descriptor, for what Qt cannot do (a TCP half-close under TLS).
  int descriptor() const { return int(socket_->socketDescriptor()); }

  void sendRaw(const QByteArray& bytes);
  // Sends one request without waiting for its reply.
  void send(const QJsonValue& id, const QString& method, const QJsonArray& params = {});
  // The next line, without "\n"; nothing when the server closed the connection or no line
  // came within the bound.
  std::optional<QByteArray> readLine(int timeoutMs = 5000);
  // The next reply; nothing when none came (as readLine).
  std::optional<wire::rpc::Reply> reply(int timeoutMs = 5000);
  // Sends a request with the next id (1, 2, ...) and returns its reply; a reply that does
  // not come fails the test.
  wire::rpc::Reply call(const QString& method, const QJsonArray& params = {});
  // Opens a server object (by default the parameter module) and checks that it opened.
  bool open(const QString& serverName = kParametroGestaoServerName);
  // A method call whose reply is a server result.
  wire::ServerResult result(const QString& method, const QJsonArray& params);
  // Ends the client's side of the stream; replies can still be read.
  void shutdownWrite();
  // True when the server closes the connection within the bound (reading what comes).
  bool waitClosed(int timeoutMs = 5000);
  void close() { socket_->abort(); }

 private:
  std::unique_ptr<QTcpSocket> socket_;
  bool tls_ = false;
  QByteArray buffer_;
  int nextId_ = 1;
};

}  // namespace hoxtest
