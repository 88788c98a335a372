#pragma once
// A plain JSON-RPC client for tests: one socket, blocking reads with a bound, raw bytes when
// a test needs to send what no real client would.

#include <QByteArray>
#include <QJsonArray>
#include <QTcpSocket>
#include <optional>

#include "wire/Rpc.h"
#include "wire/ServerResult.h"

namespace hoxtest {

class LineClient {
 public:
  // Connects to 127.0.0.1:port; check connected().
  explicit LineClient(quint16 port);
  bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

  void sendRaw(const QByteArray& bytes);
  // The next line, without "\n"; nothing when the server closed the connection or no line
  // came within the bound.
  std::optional<QByteArray> readLine(int timeoutMs = 5000);
  // Sends a request and decodes its reply (a reply that does not come fails the test).
  wire::rpc::Reply call(const QString& method, const QJsonArray& params);
  // Opens the parameter module and checks that it opened.
  bool open();
  // A method call whose reply is a server result.
  wire::ServerResult result(const QString& method, const QJsonArray& params);
  // True when the server closes the connection within the bound (reading what comes).
  bool waitClosed(int timeoutMs = 5000);

 private:
  QTcpSocket socket_;
  QByteArray buffer_;
  int nextId_ = 1;
};

}  // namespace hoxtest
