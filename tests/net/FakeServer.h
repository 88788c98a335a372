#pragma once
// A misbehaving application server for the failures a real one cannot be made to produce.
// It answers "open" properly, then treats every later request as its mode says. It runs on
// its own thread, so that a client in the test may block on its socket.

#include <QTcpSocket>
#include <atomic>

#include "ListenerThread.h"
#include "wire/Rpc.h"

class FakeServer {
 public:
  // CloseOnFirstCall drops the connection at the first call it receives and answers every
  // later one with the method's name.
  enum class Mode { CloseOnCall, GarbageOnCall, SilentOnCall, CloseAtOnce, CloseOnFirstCall };

  explicit FakeServer(Mode mode) : mode_(mode) {}
  quint16 port() const { return listener_.port(); }
  // The calls received, "open" left out.
  int calls() const { return calls_; }

 private:
  void accept(QTcpSocket* socket) {
    if (mode_ == Mode::CloseAtOnce) {
      socket->abort();
      return;
    }
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
      while (socket->canReadLine()) {
        const wire::rpc::Request request = wire::rpc::decodeRequest(socket->readLine().chopped(1));
        if (request.method == "open") {
          socket->write(wire::rpc::encodeResult(request.id, QJsonValue(true)));
          continue;
        }
        const int call = ++calls_;
        if (mode_ == Mode::CloseOnFirstCall && call > 1) {
          socket->write(wire::rpc::encodeResult(request.id, QJsonValue(request.method)));
        } else if (mode_ == Mode::CloseOnCall || mode_ == Mode::CloseOnFirstCall) {
          socket->abort();
          return;
        } else if (mode_ == Mode::GarbageOnCall) {
          socket->write("this is not JSON\n");
        }
      }
    });
  }

  Mode mode_;
  std::atomic<int> calls_{0};
  ListenerThread listener_{[this](QTcpSocket* socket) { accept(socket); }};
};
