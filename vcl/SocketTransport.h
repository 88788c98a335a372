#pragma once
// The transport under a socket connection: a plain or TLS stream to one application server,
// the connect sequence (TCP, TLS, the login when the server asks for one, the open of the
// server object), and the policy of when a request is sent again after its connection broke.
//
// Host may list several servers (vcl/ServerList.h: "a,b:4001"; Port is the port of the items
// without one). Every connect, a first one or one after a lost connection, tries them in turn,
// each within ConnectTimeout, and stays with the first that accepts the TCP connection: the
// one that answered last first, then the others in the order written. Whatever comes after
// the TCP connect (TLS, login, the open of the server object) is that server's answer: a TLS
// failure or a refused login does not move on to the next server.
// It moves request lines and reply lines; what they say is its caller's business.
//
// Everything is synchronous on the calling thread: connects and exchanges block until done,
// calling the process-wide wait hook at least every 50 ms, and process no other events.
// Failures raise Exception with a message for the user naming the server's address; after a
// lost connection, a timeout or an unreadable reply the connection is closed.
//
// A connection that the server closed (idle, restarted) is found before a request is
// written, and connected again first with the same sequence as a first connect. A request
// whose connection breaks is sent once more on a new connection when it is known not to
// have left the client, and a read (TResend::rsRead) also when it broke while its reply was
// awaited. A reply timeout is never followed by a resend.
//
// With UseTls the stream speaks TLS (1.2 or later) and accepts only a server whose
// certificate a trusted authority signed for the host name it connects to: the system's
// authorities, or only those of CaFile when it is set.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <memory>

#include "vcl/ServerList.h"
#include "vcl/VclExport.h"
#include "wire/CallCodec.h"
#include "wire/Rpc.h"

class QDeadlineTimer;
class QTcpSocket;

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

class VCL_EXPORT TSocketTransport {
 public:
  // The answer of the owner when the server asks for a login.
  enum class LoginAnswer { Given, GaveUp, NobodyToAsk };

  // What the transport tells its owner, and asks it. beforeConnect runs first in every
  // connect and may change the settings. login fills the user and password (`rejected`: the
  // server refused the ones given last); GaveUp ends the connect with the silent abort, and
  // NobodyToAsk (or no login at all) refuses a server that asks for one.
  struct Events {
    std::function<void()> beforeConnect;
    std::function<LoginAnswer(bool rejected, QString& user, QString& password)> login;
    std::function<void()> afterConnect;
    std::function<void()> afterDisconnect;
  };

  // Makes the request line for the request id given.
  using FrameFor = std::function<QByteArray(qint64 id)>;
  // Takes a reply line: true when it answers request `id`, false to read on. Throwing
  // wire::RpcFault marks the line unreadable.
  using TakeReply = std::function<bool(QByteArrayView line, qint64 id)>;

  TSocketTransport();
  ~TSocketTransport();
  TSocketTransport(const TSocketTransport&) = delete;
  TSocketTransport& operator=(const TSocketTransport&) = delete;

  Events& Notify() { return events_; }

  const QString& Host() const { return host_; }
  void SetHost(const QString& host);
  int Port() const { return port_; }
  void SetPort(int port);
  const QString& ServerName() const { return serverName_; }
  void SetServerName(const QString& name) { serverName_ = name; }
  int ConnectTimeout() const { return connectTimeoutMs_; }
  void SetConnectTimeout(int ms);
  int ReplyTimeout() const { return replyTimeoutMs_; }
  void SetReplyTimeout(int ms);
  bool UseTls() const { return useTls_; }
  void SetUseTls(bool useTls) { useTls_ = useTls; }
  const QString& CaFile() const { return caFile_; }
  void SetCaFile(const QString& file) { caFile_ = file; }

  // "host:port" of the server the connection is on, or answered last; before that, of the
  // first server of the list. With brackets around an IPv6 address.
  QString Address() const;
  bool Connected() const { return opened_; }
  // Raises when a connect or an exchange is under way (a wait hook calling back).
  void CheckIdle() const;

  // The whole connect sequence: beforeConnect, the TCP connect within ConnectTimeout, the TLS
  // handshake (UseTls), the login when the server asks for one, the open of ServerName,
  // afterConnect.
  void Connect();
  // Closes the stream; afterDisconnect runs when `notify` and it was open.
  void Disconnect(bool notify);
  // One request: connects first, or again when the server has closed the connection, sends
  // the frame and hands what comes back to `take` until it has its reply, within
  // ReplyTimeout. Sends once more on a new connection (with a new id) when the connection
  // broke and `resend` allows it.
  void Exchange(const FrameFor& frameFor, const TakeReply& take, TResend resend);

 private:
  // True when the server has closed the open connection or reset it: its end of the stream
  // has been seen, or the socket reports an error. Reads nothing.
  bool ClosedByServer() const;
  // The TCP connect to the first server that accepts it; returns the deadline of that
  // server's connect, for the TLS handshake that follows.
  QDeadlineTimer OpenStream();
  void StartTls(const QDeadlineTimer& deadline);
  void OpenServerObject();
  void LogIn();
  // A request of the connect sequence, and its reply, error replies included.
  wire::rpc::CallReply Handshake(const char* method, const QVariantList& params);
  // Sends one request and feeds `take` until it returns true; raises on transport failures
  // (closing the connection).
  void Request(const FrameFor& frameFor, const TakeReply& take);
  void Send(const QByteArray& frame, const QDeadlineTimer& deadline);
  // Closes the connection and raises `message`.
  [[noreturn]] void Fail(const QString& message);
  // Fail for a connection that broke: remembered, for Exchange to decide on a resend.
  [[noreturn]] void FailLost();
  [[noreturn]] void FailTimeout();

  Events events_;
  QString host_;
  int port_ = 0;
  TServerAddress answered_;  // the server that accepted the last TCP connect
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
};

// The user's wording of a JSON-RPC error code ("método desconhecido").
VCL_EXPORT QString ServerFaultText(int code);
