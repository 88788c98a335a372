#include "LineClient.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>

#include <sys/socket.h>

namespace hoxtest {

LineClient::LineClient(quint16 port, int timeoutMs, const ClientSide& side)
    : tls_(!side.tlsCaFile.isEmpty()) {
  if (!tls_) {
    socket_ = std::make_unique<QTcpSocket>();
  } else {
    auto socket = std::make_unique<QSslSocket>();
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslCertificate::fromPath(side.tlsCaFile, QSsl::Pem));
    socket->setSslConfiguration(configuration);
    socket->setPeerVerifyName(QStringLiteral("localhost"));
    socket_ = std::move(socket);
  }
  if (!side.from.isNull()) socket_->bind(side.from);
  if (auto* socket = qobject_cast<QSslSocket*>(socket_.get())) {
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port,
                                   QStringLiteral("localhost"));
    socket->waitForEncrypted(timeoutMs);
  } else {
    socket_->connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    socket_->waitForConnected(timeoutMs);
  }
}

bool LineClient::connected() const {
  if (socket_->state() != QAbstractSocket::ConnectedState) return false;
  return !tls_ || static_cast<const QSslSocket*>(socket_.get())->isEncrypted();
}

void LineClient::sendRaw(const QByteArray& bytes) {
  socket_->write(bytes);
  QDeadlineTimer deadline(5000);
  while (socket_->bytesToWrite() > 0 && !deadline.hasExpired() &&
         socket_->state() == QAbstractSocket::ConnectedState)
    socket_->waitForBytesWritten(int(deadline.remainingTime()));
}

void LineClient::send(const QJsonValue& id, const QString& method, const QJsonArray& params) {
  sendRaw(wire::rpc::encodeRequest(id, method, params));
}

std::optional<QByteArray> LineClient::readLine(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    // What arrived before the server closed is still read.
    buffer_ += socket_->readAll();
    const qsizetype end = buffer_.indexOf('\n');
    if (end >= 0) {
      QByteArray line = buffer_.left(end);
      buffer_.remove(0, end + 1);
      return line;
    }
    if (deadline.hasExpired() || socket_->state() != QAbstractSocket::ConnectedState)
      return std::nullopt;
    socket_->waitForReadyRead(int(deadline.remainingTime()));
  }
}

std::optional<wire::rpc::Reply> LineClient::reply(int timeoutMs) {
  const std::optional<QByteArray> line = readLine(timeoutMs);
  if (!line) return std::nullopt;
  return wire::rpc::decodeReply(*line);
}

// Takes the next line as the answer without comparing ids, so replies to earlier send calls must
// be read first.
wire::rpc::Reply LineClient::call(const QString& method, const QJsonArray& params) {
  send(nextId_++, method, params);
  const std::optional<wire::rpc::Reply> answer = reply();
  if (!answer) {
    ADD_FAILURE() << "no reply to " << method.toStdString();
    // An error reply made up here, so callers that test isError stop as they would for a real one.
    return {QJsonValue::Null, true, {}, 0, QStringLiteral("no reply")};
  }
  return *answer;
}

bool LineClient::open(const QString& serverName) {
  const wire::rpc::Reply reply = call("open", {serverName});
  EXPECT_FALSE(reply.isError) << reply.errorMessage.toStdString();
  return !reply.isError;
}

wire::ServerResult LineClient::result(const QString& method, const QJsonArray& params) {
  const wire::rpc::Reply reply = call(method, params);
  if (reply.isError) {
    ADD_FAILURE() << method.toStdString() << " failed: " << reply.errorMessage.toStdString();
    return {};
  }
  return wire::decodeServerResult(reply.result.toObject());
}

void LineClient::shutdownWrite() {
  socket_->flush();
  ::shutdown(int(socket_->socketDescriptor()), SHUT_WR);
}

bool LineClient::waitClosed(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (socket_->state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
    if (socket_->waitForReadyRead(int(deadline.remainingTime()))) buffer_ += socket_->readAll();
  }
  return socket_->state() != QAbstractSocket::ConnectedState;
}

}  // namespace hoxtest
