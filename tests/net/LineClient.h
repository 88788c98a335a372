#pragma once
// A blocking line-oriented client for tests (the server runs on its own threads).

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <optional>

#include "wire/Rpc.h"

class LineClient {
 public:
  explicit LineClient(quint16 port) {
    socket_.connectToHost(QHostAddress::LocalHost, port);
    connected_ = socket_.waitForConnected(5000);
  }
  bool connected() const { return connected_; }

  void send(const QByteArray& bytes) {
    socket_.write(bytes);
    socket_.waitForBytesWritten(5000);
  }
  void call(int id, const QString& method, const QJsonArray& params = {}) {
    send(wire::rpc::encodeRequest(id, method, params));
  }
  // The next reply line, or nothing when the server closed first or 5 s passed.
  std::optional<wire::rpc::Reply> reply() {
    const QDeadlineTimer deadline(5000);
    while (!socket_.canReadLine()) {
      if (socket_.state() != QAbstractSocket::ConnectedState || deadline.hasExpired() ||
          !socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        if (!socket_.canReadLine()) return std::nullopt;
    }
    return wire::rpc::decodeReply(socket_.readLine().chopped(1));
  }
  wire::rpc::Reply roundTrip(int id, const QString& method, const QJsonArray& params = {}) {
    call(id, method, params);
    std::optional<wire::rpc::Reply> answer = reply();
    return answer ? *answer : wire::rpc::Reply{QJsonValue::Null, true, {}, 0, "no reply"};
  }
  // True once the server has closed the connection (within 5 s).
  bool closedByServer() {
    const QDeadlineTimer deadline(5000);
    while (socket_.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
      socket_.waitForReadyRead(50);
      socket_.readAll();
    }
    return socket_.state() != QAbstractSocket::ConnectedState;
  }
  void close() { socket_.abort(); }

 private:
  QTcpSocket socket_;
  bool connected_ = false;
};
