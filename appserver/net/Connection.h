#pragma once
// One accepted client on a worker thread: reads lines from the socket (with a capped read
// buffer), hands each to its Dispatcher and writes the replies. Closes the connection on an
// oversize line, on idleness, and when the client leaves too many replies unread.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "Dispatcher.h"
#include "RpcServer.h"
#include "wire/Rpc.h"

class QTcpSocket;

namespace appserver {

class Connection : public QObject {
  Q_OBJECT

 public:
  // Takes over the accepted descriptor; check isValid() after construction.
  Connection(qintptr descriptor, int id, const ServerRegistry& registry,
             const RpcServerOptions& options, QObject* parent);
  ~Connection() override;
  bool isValid() const { return valid_; }
  // Drops the connection at once (server stop).
  void abort();

 signals:
  void finished();

 private:
  void readFrames();
  void handleLine(const QByteArray& line);
  void send(const QByteArray& bytes);
  void closeGracefully(const QString& reason);
  void onDisconnected();

  const RpcServerOptions& options_;
  int id_;
  QTcpSocket* socket_;
  QString peer_;
  wire::rpc::LineFramer framer_;
  std::unique_ptr<Dispatcher> dispatcher_;
  QTimer idleTimer_;
  QTimer graceTimer_;
  QElapsedTimer age_;
  bool valid_ = false;
  bool closing_ = false;
  bool finished_ = false;
};

}  // namespace appserver
