#pragma once
// A fake application server that follows a script, for the points at which a real one cannot
// be made to break a connection. Each request it receives, "open" and "login" included, takes
// the next step of the script (an answer once the script is used up) and every request line
// is kept as it arrived. It runs on its own thread (ListenerThread).

#include <QList>
#include <QMutex>
#include <QTcpSocket>
#include <atomic>

#include "ListenerThread.h"
#include "wire/Rpc.h"

class ScriptedServer {
 public:
  enum class Step {
    Answer,           // "open" and "login" with true, any other method with its name
    Drop,             // closes the connection without answering
    DropMidReply,     // writes the first half of the answer, then closes
    AnswerThenClose,  // answers, then closes the connection as an idle timeout does
    AskLogin,         // refuses with "login required"
    Silent,           // never answers
  };

  explicit ScriptedServer(QList<Step> script) : script_(std::move(script)) {}

  quint16 port() const { return listener_.port(); }
  // Every request line received, without its "\n", in order.
  QList<QByteArray> lines() const {
    QMutexLocker lock(&mutex_);
    return lines_;
  }
  // Connections that have ended, by either side.
  int closed() const { return closed_; }
  // The methods of the requests received, in order.
  QStringList methods() const {
    QStringList names;
    for (const QByteArray& line : lines()) names.append(wire::rpc::decodeRequest(line).method);
    return names;
  }

 private:
  void accept(QTcpSocket* socket) {
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { ++closed_; });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
      while (socket->canReadLine()) {
        const QByteArray line = socket->readLine().chopped(1);
        if (!serve(socket, line)) return;
      }
    });
  }

  // False when the connection is gone.
  bool serve(QTcpSocket* socket, const QByteArray& line) {
    const wire::rpc::Request request = wire::rpc::decodeRequest(line);
    Step step = Step::Answer;
    {
      QMutexLocker lock(&mutex_);
      lines_.append(line);
      if (!script_.isEmpty()) step = script_.takeFirst();
    }
    const bool handshake = request.method == "open" || request.method == "login";
    const QByteArray answer = wire::rpc::encodeResult(
        request.id, handshake ? QJsonValue(true) : QJsonValue(request.method));
    switch (step) {
      case Step::Answer:
        socket->write(answer);
        return true;
      case Step::Drop:
        socket->abort();
        return false;
      case Step::DropMidReply:
        socket->write(answer.left(answer.size() / 2));
        socket->disconnectFromHost();
        return false;
      case Step::AnswerThenClose:
        socket->write(answer);
        socket->disconnectFromHost();
        return false;
      case Step::AskLogin:
        socket->write(wire::rpc::encodeError(request.id, wire::rpc::kAuthenticationRequired,
                                             "login required"));
        return true;
      case Step::Silent:
        return true;
    }
    return true;
  }

  QList<Step> script_;
  QList<QByteArray> lines_;
  mutable QMutex mutex_;
  std::atomic<int> closed_{0};
  ListenerThread listener_{[this](QTcpSocket* socket) { accept(socket); }};
};
