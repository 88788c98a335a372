#pragma once
// The socket connection to an application server, with late-bound calls on its AppServer.
// Everything is synchronous on the calling thread: connects and calls block until done,
// calling the process-wide wait hook at least every 50 ms, and process no other events.
// Failures raise Exception with a message for the user naming the server's address; after a
// lost connection, a timeout or an unreadable reply the connection is closed.
//
// A connection that the server closed (idle, restarted) is found before a request is
// written, and connected again first with the same sequence as a first connect. A request
// whose connection breaks is sent once more on a new connection when it is known not to
// have left the client, and a read (TResend::rsRead) also when it broke while its reply was
// awaited.
//
// With UseTls the connection speaks TLS (1.2 or later) and accepts only a server whose
// certificate a trusted authority signed for the Host it connects to: the system's
// authorities, or only those of CaFile when it is set. When the server asks for a login, the
// connection asks OnLogin for the user and password and logs in before it opens ServerName.

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

#include "vcl/Classes.h"
#include "vcl/VclExport.h"
#include "wire/Rpc.h"

class QDeadlineTimer;
class QTcpSocket;
class TSocketConnection;

// Called while a connect or a call waits (a wait display repaints itself from it). Empty
// removes it.
VCL_EXPORT void SetSocketWaitHook(std::function<void()> hook);

// When a call may be sent again after its connection broke.
enum class TResend {
  // Only when it is known not to have left the client: a call that changes data, which the
  // server may have carried out before the connection broke.
  rsUnsent,
  // Also once when the connection breaks while the reply is awaited: a call that only reads.
  rsRead,
};

// The server object of a connection: calls its methods by name.
class VCL_EXPORT TAppServer {
 public:
  // Calls `method` with positional arguments and returns its result. Arguments may be
  // QString, numbers, bool, null, QVariantList and data packets (QJsonObject), which pass
  // unchanged; a JSON object in the result comes back as QVariant(QJsonObject). Opens the
  // connection first when it is closed or the server has closed it.
  QVariant Call(const QString& method, const QVariantList& args,
                TResend resend = TResend::rsUnsent);

 private:
  friend class TSocketConnection;
  explicit TAppServer(TSocketConnection& connection) : connection_(connection) {}
  TSocketConnection& connection_;
};

// Asked for the credentials when the server requires a login: `rejected` is true when the
// server refused the ones given last. Fills `user` and `password` and returns true, or
// returns false to give up (the connect then ends with the silent abort).
using TLoginEvent =
    std::function<bool(TSocketConnection* sender, bool rejected, QString& user, QString& password)>;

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

  bool UseTls() const { return useTls_; }
  void SetUseTls(bool useTls) { useTls_ = useTls; }
  // PEM file of the authorities that may sign the server's certificate; empty: the system's.
  const QString& CaFile() const { return caFile_; }
  void SetCaFile(const QString& file) { caFile_ = file; }

  TAppServer& AppServer() { return appServer_; }

  TNotifyEvent BeforeConnect;
  TLoginEvent OnLogin;
  TNotifyEvent AfterConnect;
  TNotifyEvent AfterDisconnect;

 private:
  friend class TAppServer;
  // The whole connect sequence, the same for a first connect and a reconnect: BeforeConnect,
  // the TCP connect, the TLS handshake (UseTls), the login when the server asks for one, the
  // open of ServerName, AfterConnect.
  void Connect();
  void Disconnect(bool notify);
  // True when the server has closed the open connection or reset it: its end of the stream
  // has been seen, or the socket reports an error. Reads nothing.
  bool ClosedByServer() const;
  // The TLS handshake on the connected socket, checking the server's certificate.
  void StartTls(const QDeadlineTimer& deadline);
  // Opens ServerName, logging in first when the server answers that it requires it.
  void OpenServerObject();
  void LogIn();
  QVariant Invoke(const QString& method, const QVariantList& args, TResend resend);
  // Sends one request and waits for its reply; raises on transport failures (closing the
  // connection) and returns the reply, an error reply included.
  wire::rpc::Reply Request(const QString& method, const QJsonArray& params);
  void Send(const QByteArray& frame, const QDeadlineTimer& deadline);
  // Closes the connection and raises `message`.
  [[noreturn]] void Fail(const QString& message);
  // Fail for a connection that broke: remembered, for Invoke to decide on a resend.
  [[noreturn]] void FailLost();
  [[noreturn]] void FailTimeout();
  void CheckIdle() const;
  QString Address() const;

  QString host_;
  int port_ = 0;
  QString serverName_;
  int connectTimeoutMs_ = 5000;
  int replyTimeoutMs_ = 30000;
  bool useTls_ = false;
  QString caFile_;
  std::unique_ptr<QTcpSocket> socket_;
  wire::rpc::LineFramer framer_;
  qint64 nextId_ = 1;
  bool opened_ = false;
  bool busy_ = false;
  // Of the last request: whether any byte of it left the client, and whether it failed
  // because the connection broke.
  bool requestLeft_ = false;
  bool requestLost_ = false;
  TAppServer appServer_{*this};
};
