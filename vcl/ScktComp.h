#pragma once
// The socket connection to an application server, with late-bound calls on its AppServer.
// Everything is synchronous on the calling thread: connects and calls block until done,
// calling the process-wide wait hook at least every 50 ms, and process no other events.
// Failures raise Exception with a message for the user naming the server's address; after a
// lost connection, a timeout or an unreadable reply the connection is closed.
//
// The component puts together a transport (vcl/SocketTransport.h: the stream, TLS, the
// connect sequence with its login, and when a call is sent again) and the codec of calls
// (wire/CallCodec.h: arguments to JSON, replies to QVariant).
//
// A connection that the server closed (idle, restarted) is found before a request is
// written, and connected again first with the same sequence as a first connect. A request
// whose connection breaks is sent once more on a new connection when it is known not to
// have left the client, and a read (TResend::rsRead) also when it broke while its reply was
// awaited.
//
// Host may list several servers ("a,b:4001"; Port for the items without a port): a connect,
// also one after a lost connection, goes to the first that accepts the TCP connection, the
// one that answered last first (see vcl/SocketTransport.h).
//
// With UseTls the connection speaks TLS (1.2 or later) and accepts only a server whose
// certificate a trusted authority signed for the host name it connects to: the system's
// authorities, or only those of CaFile when it is set. When the server asks for a login, the
// connection asks OnLogin for the user and password and logs in before it opens ServerName.

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>

#include "vcl/Classes.h"
#include "vcl/SocketTransport.h"
#include "vcl/VclExport.h"

class TSocketConnection;

// The server object of a connection: calls its methods by name.
class VCL_EXPORT TAppServer {
 public:
  // Calls `method` with positional arguments and returns its result. Arguments may be
  // QString, numbers, bool, null, QVariantList and data packets (QJsonObject, or the
  // wire::JsonText that GetDelta yields), which pass unchanged; a JSON object in the result
  // comes back as QVariant(QJsonObject). Opens the connection first when it is closed or the
  // server has closed it.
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

  // One server's host name or address, or a list of servers (vcl/ServerList.h).
  const QString& Host() const { return transport_.Host(); }
  void SetHost(const QString& host) { transport_.SetHost(host); }
  // The port of the servers whose item in Host names none.
  int Port() const { return transport_.Port(); }
  void SetPort(int port) { transport_.SetPort(port); }
  // "host:port" of the server the connection is on, or answered last; before any connect,
  // of the first server listed.
  QString Address() const { return transport_.Address(); }
  // The server object that the connection opens ("HOX00400.rdmParametroGestao"); empty: none,
  // for the calls of the server itself that need no server object ("ChangePassword").
  const QString& ServerName() const { return transport_.ServerName(); }
  void SetServerName(const QString& name) { transport_.SetServerName(name); }

  bool Connected() const;
  // True: runs BeforeConnect, connects within ConnectTimeout, opens ServerName, runs
  // AfterConnect. False: closes and runs AfterDisconnect. No change when already so.
  void SetConnected(bool connected);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  int ConnectTimeout() const { return transport_.ConnectTimeout(); }
  void SetConnectTimeout(int ms) { transport_.SetConnectTimeout(ms); }
  int ReplyTimeout() const { return transport_.ReplyTimeout(); }
  void SetReplyTimeout(int ms) { transport_.SetReplyTimeout(ms); }

  bool UseTls() const { return transport_.UseTls(); }
  void SetUseTls(bool useTls) { transport_.SetUseTls(useTls); }
  // PEM file of the authorities that may sign the server's certificate; empty: the system's.
  const QString& CaFile() const { return transport_.CaFile(); }
  void SetCaFile(const QString& file) { transport_.SetCaFile(file); }

  TAppServer& AppServer() { return appServer_; }

  TNotifyEvent BeforeConnect;
  TLoginEvent OnLogin;
  TNotifyEvent AfterConnect;
  TNotifyEvent AfterDisconnect;

 private:
  friend class TAppServer;
  QVariant Invoke(const QString& method, const QVariantList& args, TResend resend);

  TSocketTransport transport_;
  TAppServer appServer_{*this};
};
