#pragma once
// A loopback listener on a thread of its own, for fake servers: a client in the test may then
// block on its socket. New connections are handed to `onConnection` on that thread; at the end
// the listener closes and its connections are deleted there.

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>

class ListenerThread {
 public:
  explicit ListenerThread(std::function<void(QTcpSocket*)> onConnection)
      : onConnection_(std::move(onConnection)) {
    server_.moveToThread(&thread_);
    thread_.start();
    QMetaObject::invokeMethod(
        &server_,
        [this] {
          QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
              socket->setParent(&server_);
              onConnection_(socket);
            }
          });
          server_.listen(QHostAddress::LocalHost, 0);
          port_ = server_.serverPort();
        },
        Qt::BlockingQueuedConnection);
  }
  ~ListenerThread() {
    QMetaObject::invokeMethod(
        &server_,
        [this] {
          server_.close();
          qDeleteAll(server_.findChildren<QTcpSocket*>());
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  quint16 port() const { return port_; }

 private:
  std::function<void(QTcpSocket*)> onConnection_;
  QThread thread_;
  QTcpServer server_;
  quint16 port_ = 0;
};
