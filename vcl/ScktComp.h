#pragma once
// The socket connection to an application server, with late-bound calls on its AppServer.
// Everything is synchronous on the calling thread: connects and calls block until done,
// calling the process-wide wait hook at least every 50 ms, and process no other events.
// Failures raise Exception with a message for the user naming the server's address; after a
// lost connection, a timeout or an unreadable reply the connection is closed.

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

#include "Classes.h"
#include "VclExport.h"
#include "wire/Rpc.h"

class QDeadlineTimer;
class QTcpSocket;
class TSocketConnection;

// Called while a connect or a call waits (a wait display repaints itself from it). Empty
// removes it.
VCL_EXPORT void SetSocketWaitHook(std::function<void()> hook);

// The server object of a connection: calls its methods by name.
class VCL_EXPORT TAppServer {
 public:
  // Calls `method` with positional arguments and returns its result. Arguments may be
  // QString, numbers, bool, null, QVariantList and data packets (QJsonObject), which pass
  // unchanged; a JSON object in the result comes back as QVariant(QJsonObject). Opens the
  // connection first when it is closed.
  QVariant Call(const QString& method, const QVariantList& args);

 private:
  friend class TSocketConnection;
  explicit TAppServer(TSocketConnection& connection) : connection_(connection) {}
  TSocketConnection& connection_;
};

class VCL_EXPORT TSocketConnection : public TComponent {
 public:
  explicit TSocketConnection(TComponent* owner);
  ~TSocketConnection() override;

  const QString& Host() const { return host_; }
  void SetHost(const QString& host) { host_ = host; }
  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  // The server object that the connection opens ("HOX00400.rdmParametroGestao").
  const QString& ServerName() const { return serverName_; }
  void SetServerName(const QString& name) { serverName_ = name; }

  bool Connected() const;
  // True: runs BeforeConnect, connects within ConnectTimeout, opens ServerName, runs
  // AfterConnect. False: closes and runs AfterDisconnect. No change when already so.
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  int ConnectTimeout() const { return connectTimeoutMs_; }
  void SetConnectTimeout(int ms);
  int ReplyTimeout() const { return replyTimeoutMs_; }
  void SetReplyTimeout(int ms);

  TAppServer& AppServer() { return appServer_; }

  TNotifyEvent BeforeConnect;
  TNotifyEvent AfterConnect;
  TNotifyEvent AfterDisconnect;

 private:
  friend class TAppServer;
  void Connect();
  void Disconnect(bool notify);
  QVariant Invoke(const QString& method, const QVariantList& args);
  // Sends one request and waits for its reply; raises on transport failures (closing the
  // connection) and returns the reply, an error reply included.
  wire::rpc::Reply Request(const QString& method, const QJsonArray& params);
  void Send(const QByteArray& frame, const QDeadlineTimer& deadline);
  // Closes the connection and raises `message`.
  [[noreturn]] void Fail(const QString& message);
  [[noreturn]] void FailTimeout();
  void CheckIdle() const;
  QString Address() const;

  QString host_;
  int port_ = 0;
  QString serverName_;
  int connectTimeoutMs_ = 5000;
  int replyTimeoutMs_ = 30000;
  std::unique_ptr<QTcpSocket> socket_;
  wire::rpc::LineFramer framer_;
  qint64 nextId_ = 1;
  bool opened_ = false;
  bool busy_ = false;
  TAppServer appServer_{*this};
};
