/*
 * Sends requests as lines over one blocking socket and decodes the line that answers each. Bytes
 * gather in buffer_ until readLine finds a line end, so a reply may arrive in pieces or several at
 * once. Nothing matches reply ids: call takes the next line as its answer, so lines still due from
 * sendRaw must be read first.
 */
#include "LineClient.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QJsonObject>

namespace hoxtest {

LineClient::LineClient(quint16 port) {
  socket_.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  socket_.waitForConnected(5000);
}

void LineClient::sendRaw(const QByteArray& bytes) {
  socket_.write(bytes);
  QDeadlineTimer deadline(5000);
  // The state check ends the loop early when the server hangs up in the middle of a large write.
  while (socket_.bytesToWrite() > 0 && !deadline.hasExpired() &&
         socket_.state() == QAbstractSocket::ConnectedState)
    socket_.waitForBytesWritten(int(deadline.remainingTime()));
}

std::optional<QByteArray> LineClient::readLine(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    const qsizetype end = buffer_.indexOf('\n');
    // The buffer is searched before the deadline and the state, so a line already received is
    // returned even after the server has closed.
    if (end >= 0) {
      QByteArray line = buffer_.left(end);
      buffer_.remove(0, end + 1);
      return line;
    }
    if (deadline.hasExpired() || socket_.state() != QAbstractSocket::ConnectedState)
      return std::nullopt;
    // Each wait gets only the time left, so a server that sends byte by byte cannot stretch the
    // bound.
    if (socket_.waitForReadyRead(int(deadline.remainingTime()))) buffer_ += socket_.readAll();
  }
}

wire::rpc::Reply LineClient::call(const QString& method, const QJsonArray& params) {
  sendRaw(wire::rpc::encodeRequest(nextId_++, method, params));
  const std::optional<QByteArray> line = readLine();
  if (!line) {
    ADD_FAILURE() << "no reply to " << method.toStdString();
    return {};
  }
  return wire::rpc::decodeReply(*line);
}

bool LineClient::open() {
  const wire::rpc::Reply reply = call("open", {"HOX00400.rdmParametroGestao"});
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

bool LineClient::waitClosed(int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (socket_.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
    // Incoming bytes are thrown away, not added to buffer_, so readLine cannot return them later.
    if (socket_.waitForReadyRead(int(deadline.remainingTime()))) socket_.readAll();
  }
  return socket_.state() != QAbstractSocket::ConnectedState;
}

}  // namespace hoxtest
