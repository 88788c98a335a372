#include "vcl/SocketTransport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>

#include <pwd.h>
#include <unistd.h>

#include "vcl/ServerConnect.h"
#include "vcl/SocketDescriptor.h"
#include "vcl/SysUtils.h"

namespace rpc = wire::rpc;

namespace {

// Serves both as the limit of the socket's read buffer and as the size of one read, so a long
// reply moves to the framer in pieces.
constexpr qint64 kReadChunk = 64 * 1024;

// The name of the operating-system user running this process, which the server records,
// marked not verified, with the changes made over the connection when nobody logs in.
QString OperatingSystemUser() {
  // The effective user counts, not the one who logged in; USER is only the fallback when the
  // account has no entry.
  if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
    return QString::fromLocal8Bit(entry->pw_name);
  return qEnvironmentVariable("USER");
}

// Calls the wait hook when a slice has passed since the last call, also while data keeps
// arriving and no wait ever times out.
class WaitPacer {
 public:
  WaitPacer() { last_.start(); }
  // With data arriving every 5 ms the hook still runs only about every 50 ms, not once per read.
  void Pulse() {
    if (last_.elapsed() < kSocketSliceMs) return;
    last_.restart();
    CallWaitHook();
  }

 private:
  QElapsedTimer last_;
};

}  // namespace

QString ServerFaultText(int code) {
  switch (code) {
    case rpc::kParseError:
    case rpc::kInvalidRequest:
      return QStringLiteral("requisição inválida");
    case rpc::kMethodNotFound:
      return QStringLiteral("método desconhecido");
    case rpc::kInvalidParams:
      return QStringLiteral("parâmetros inválidos");
    case rpc::kInternalError:
      return QStringLiteral("erro interno do servidor");
    case rpc::kServerObjectNotOpen:
      return QStringLiteral("objeto servidor não aberto");
    case rpc::kUnknownServerObject:
      return QStringLiteral("objeto servidor desconhecido");
    case rpc::kFrameTooLarge:
      return QStringLiteral("mensagem grande demais");
    case rpc::kAuthenticationRequired:
      return QStringLiteral("login exigido");
    case rpc::kInvalidCredentials:
      return QStringLiteral("usuário ou senha inválidos");
    case rpc::kLoginBusy:
      return QStringLiteral("servidor ocupado com outros logins; tente novamente");
    default:
      return QStringLiteral("erro %1").arg(code);
  }
}

TSocketTransport::TSocketTransport() = default;

TSocketTransport::~TSocketTransport() {
  Disconnect(false);
}

void TSocketTransport::SetConnectTimeout(int ms) {
  // At least 1 ms, because QDeadlineTimer takes -1 as a deadline that does not expire.
  connectTimeoutMs_ = std::max(1, ms);
}

void TSocketTransport::SetReplyTimeout(int ms) {
  replyTimeoutMs_ = std::max(1, ms);
}

void TSocketTransport::SetHost(const QString& host) {
  if (host == host_) return;
  host_ = host;
  answered_ = {};
}

void TSocketTransport::SetPort(int port) {
  if (port == port_) return;
  port_ = port;
  answered_ = {};
}

QString TSocketTransport::Address() const {
  if (!answered_.host.isEmpty()) return answered_.Text();
  const TServerList list = ParseServerList(host_, port_);
  return list.invalid ? list.invalidAddress : list.servers.first().Text();
}

void TSocketTransport::CheckIdle() const {
  // The wait hook and the login handler run in the middle of a connect or request; a call made
  // from them would mix its frames and replies with the pending ones.
  if (busy_)
    throw Exception(QStringLiteral("Uma chamada ao servidor de aplicação %1 já está em andamento.")
                        .arg(Address()));
}

void TSocketTransport::Connect() {
  if (events_.beforeConnect) events_.beforeConnect();
  if (const TServerList list = ParseServerList(host_, port_); list.invalid)
    throw Exception(QStringLiteral("O endereço do servidor de aplicação (%1) não é válido.")
                        .arg(list.invalidAddress));

  busy_ = true;
  try {
    const QDeadlineTimer deadline = OpenStream();
    if (useTls_) StartTls(deadline);
    if (!serverName_.isEmpty()) OpenServerObject();
  } catch (...) {
    busy_ = false;
    Disconnect(false);
    throw;
  }
  busy_ = false;
  opened_ = true;
  if (events_.afterConnect) events_.afterConnect();
}

QDeadlineTimer TSocketTransport::OpenStream() {
  const TServerStream stream = ConnectFirstServer(
      ServersInTurn(ParseServerList(host_, port_).servers, answered_), connectTimeoutMs_);
  answered_ = stream.server;
  if (useTls_)
    socket_ = std::make_unique<QSslSocket>();
  else
    socket_ = std::make_unique<QTcpSocket>();
  if (!socket_->setSocketDescriptor(stream.descriptor)) {
    ::close(stream.descriptor);
    socket_.reset();
    throw Exception(QStringLiteral("Não foi possível conectar ao servidor de aplicação %1: %2.")
                        .arg(Address(), QStringLiteral("falha de rede")));
  }
  socket_->setReadBufferSize(kReadChunk);
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  framer_ = rpc::LineFramer();
  return stream.deadline;
}

void TSocketTransport::StartTls(const QDeadlineTimer& deadline) {
  auto* socket = static_cast<QSslSocket*>(socket_.get());
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setProtocol(QSsl::TlsV1_2OrLater);
  configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!caFile_.isEmpty()) {
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile_, QSsl::Pem);
    if (authorities.isEmpty())
      Fail(QStringLiteral("O arquivo de certificados %1 não pôde ser lido (PEM).").arg(caFile_));
    configuration.setCaCertificates(authorities);
  }
  socket->setSslConfiguration(configuration);
  socket->setPeerVerifyName(answered_.host);
  socket->startClientEncryption();
  while (!socket->isEncrypted()) {
    if (socket->waitForEncrypted(SliceOf(deadline))) break;
    if (!socket->sslHandshakeErrors().isEmpty() ||
        socket->state() != QAbstractSocket::ConnectedState)
      break;
    CallWaitHook();
    if (deadline.hasExpired())
      Fail(
          QStringLiteral("O servidor de aplicação %1 não completou a conexão segura (TLS) em %2 s.")
              .arg(Address(), SecondsText(connectTimeoutMs_)));
  }
  if (socket->isEncrypted()) return;
  QString reason = socket->errorString();
  for (const QSslError& error : socket->sslHandshakeErrors()) {
    if (error.error() == QSslError::HostNameMismatch) {
      reason = QStringLiteral("o certificado do servidor não vale para o nome \"%1\"")
                   .arg(answered_.host);
      break;
    }
    reason = QStringLiteral("o certificado do servidor não é de uma autoridade confiável (%1)")
                 .arg(error.errorString());
  }
  Fail(QStringLiteral("Conexão segura (TLS) com o servidor de aplicação %1 recusada: %2.")
           .arg(Address(), reason));
}

void TSocketTransport::OpenServerObject() {
  const QVariantList params{serverName_,
                            QJsonObject{{QStringLiteral("user"), OperatingSystemUser()}}};
  // The first open is sent without credentials. Only when the server demands a login is the user
  // asked, and the same open is then repeated on the same stream; a second refusal of whatever
  // kind is final.
  rpc::CallReply reply = Handshake(rpc::kOpenMethod, params);
  if (reply.isError && reply.errorCode == rpc::kAuthenticationRequired) {
    LogIn();
    reply = Handshake(rpc::kOpenMethod, params);
  }
  if (reply.isError)
    Fail(QStringLiteral("O servidor de aplicação %1 recusou a abertura de \"%2\": %3 (%4).")
             .arg(Address(), serverName_, ServerFaultText(reply.errorCode), reply.errorMessage));
}

void TSocketTransport::LogIn() {
  bool rejected = false;
  for (;;) {
    QString user;
    QString password;
    const LoginAnswer answer =
        events_.login ? events_.login(rejected, user, password) : LoginAnswer::NobodyToAsk;
    if (answer == LoginAnswer::NobodyToAsk)
      Fail(QStringLiteral("O servidor de aplicação %1 exige login.").arg(Address()));
    if (answer == LoginAnswer::GaveUp) {
      Disconnect(true);
      Abort();
    }
    // A server gives a connection a limited time to log in; a person may take longer to type.
    if (ClosedByServer()) {
      const QDeadlineTimer deadline = OpenStream();
      if (useTls_) StartTls(deadline);
    }
    const rpc::CallReply reply = Handshake(rpc::kLoginMethod, {user, password});
    password.fill(QLatin1Char('\0'));
    if (!reply.isError) return;
    if (reply.errorCode != rpc::kInvalidCredentials)
      Fail(QStringLiteral("O servidor de aplicação %1 recusou o login: %2 (%3).")
               .arg(Address(), ServerFaultText(reply.errorCode), reply.errorMessage));
    rejected = true;
  }
}

// Goes to Request directly, because Exchange would refuse to run while Connect holds the busy
// flag. A lost stream is therefore not retried here but fails the connect, and an error reply is
// returned for the caller to judge.
rpc::CallReply TSocketTransport::Handshake(const char* method, const QVariantList& params) {
  const wire::JsonText arguments = rpc::writeArguments(params);
  rpc::CallReply reply;
  Request([&](qint64 id) { return rpc::encodeCall(id, QLatin1String(method), arguments); },
          [&](QByteArrayView line, qint64 id) {
            reply = rpc::decodeCallReply(line);
            return reply.answers(id);
          });
  return reply;
}

void TSocketTransport::Disconnect(bool notify) {
  const bool wasOpen = opened_;
  // Cleared before the event, so the handler already sees a closed connection and a nested
  // Disconnect does not notify twice.
  opened_ = false;
  if (socket_) {
    socket_->abort();
    socket_.reset();
  }
  if (notify && wasOpen && events_.afterDisconnect) events_.afterDisconnect();
}

bool TSocketTransport::ClosedByServer() const {
  // Qt's state can lag behind, as it changes only when the socket is worked with, so the kernel is
  // asked too.
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return true;
  return PeerClosed(static_cast<int>(socket_->socketDescriptor()));
}

void TSocketTransport::Exchange(const FrameFor& frameFor, const TakeReply& take, TResend resend) {
  CheckIdle();
  for (int attempt = 1;; ++attempt) {
    // Counts as a normal disconnect and connect, so the events of both run before the request is
    // sent.
    if (opened_ && ClosedByServer()) Disconnect(true);
    // Outside the try block: a failed connect goes straight to the caller and is not attempted
    // again.
    if (!opened_) Connect();
    busy_ = true;
    try {
      Request(frameFor, take);
      busy_ = false;
      return;
    } catch (...) {
      busy_ = false;
      // Only a lost stream qualifies, not a timeout or an unreadable reply, after which the server
      // may have done the work. If nothing had left, any call is repeated; if part had left, only
      // an rsRead call. Fail has closed the stream by then, so the next round connects anew, and a
      // second loss is thrown.
      const bool resendable = requestLost_ && (!requestLeft_ || resend == TResend::rsRead);
      if (attempt > 1 || !resendable) throw;
    }
  }
}

void TSocketTransport::Request(const FrameFor& frameFor, const TakeReply& take) {
  // A repeated request gets a new id, since each attempt comes through here.
  const qint64 id = nextId_++;
  const QDeadlineTimer deadline(replyTimeoutMs_);
  requestLeft_ = false;
  requestLost_ = false;
  Send(frameFor(id), deadline);
  const bool plain = !qobject_cast<QSslSocket*>(socket_.get());
  WaitPacer pacer;
  for (;;) {
    if (socket_->bytesAvailable() > 0) framer_.append(socket_->read(kReadChunk));
    // One read may complete several lines. Blank lines and those that `take` does not accept are
    // dropped, and the wait continues.
    while (std::optional<QByteArray> line = framer_.nextLine()) {
      if (line->trimmed().isEmpty()) continue;
      bool answered = false;
      try {
        answered = take(*line, id);
      } catch (const wire::RpcFault&) {
        Fail(QStringLiteral("Resposta inválida do servidor de aplicação %1.").arg(Address()));
      }
      if (answered) return;
    }
    // Checked after the complete lines were taken, so an answer already received still wins over
    // an oversized remainder.
    if (framer_.overflowed())
      Fail(QStringLiteral("Resposta inválida do servidor de aplicação %1.").arg(Address()));
    // Drains the buffer before looking at the deadline, so a reply that has already arrived is not
    // reported as a timeout.
    if (socket_->bytesAvailable() > 0) continue;
    if (deadline.hasExpired()) FailTimeout();
    // A plain stream is read straight from its descriptor once the socket's buffer is empty
    // (as it is here); TLS must go through its socket, which decrypts.
    bool arrived = false;
    if (plain && socket_->state() == QAbstractSocket::ConnectedState) {
      const Received received =
          ReceiveInto(static_cast<int>(socket_->socketDescriptor()), framer_, SliceOf(deadline));
      // Complete lines received earlier were examined at the top of the loop, so the end of the
      // stream here means that the answer did not come.
      if (received == Received::Closed) FailLost();
      arrived = received == Received::Bytes;
    } else {
      arrived = socket_->waitForReadyRead(SliceOf(deadline));
    }
    if (!arrived) {
      // A TLS socket may be closed and still hold decrypted bytes; those are read in the next
      // round before the loss is reported.
      if (socket_->state() != QAbstractSocket::ConnectedState && socket_->bytesAvailable() == 0)
        FailLost();
      CallWaitHook();
    } else {
      pacer.Pulse();
    }
  }
}

void TSocketTransport::Send(const QByteArray& frame, const QDeadlineTimer& deadline) {
  QByteArray rest = frame;
  // A plain stream with nothing queued hands the frame straight to the kernel, which nearly
  // always takes it whole: no copy into the socket's buffer and no write notifier turned on
  // and off again. TLS must go through its socket, which encrypts.
  if (socket_->bytesToWrite() == 0 && !qobject_cast<QSslSocket*>(socket_.get())) {
    // If the kernel takes 600 bytes of a 1000-byte frame, requestLeft_ is set and only the other
    // 400 go through the socket. If it takes none, the whole frame does.
    const qint64 sent = SendNow(static_cast<int>(socket_->socketDescriptor()), frame);
    if (sent < 0) FailLost();
    // One byte is enough: from here on the server may have seen the request, and a call that is
    // not a read must not be sent twice.
    if (sent > 0) requestLeft_ = true;
    if (sent == frame.size()) return;
    if (sent > 0) rest = frame.mid(sent);
  }
  // The socket buffers the rest; bytes leave the client only as the buffer drains.
  if (socket_->write(rest) != rest.size()) FailLost();
  socket_->flush();
  // Fewer bytes queued than were written shows that some have been passed on.
  if (socket_->bytesToWrite() < rest.size()) requestLeft_ = true;
  while (socket_->bytesToWrite() > 0) {
    const bool progressed = socket_->waitForBytesWritten(SliceOf(deadline));
    // Tested before the failure checks, because bytes may have gone out in the same wait in which
    // the stream broke.
    if (socket_->bytesToWrite() < rest.size()) requestLeft_ = true;
    if (progressed) continue;
    if (socket_->state() != QAbstractSocket::ConnectedState) FailLost();
    CallWaitHook();
    if (deadline.hasExpired()) FailTimeout();
  }
  requestLeft_ = true;
}

void TSocketTransport::Fail(const QString& message) {
  // Closes first, so that the caller catching the exception finds the connection already closed
  // and the next call starts on a new stream.
  Disconnect(true);
  throw Exception(message);
}

void TSocketTransport::FailLost() {
  // Set before Fail throws, as this is what Exchange reads to tell a lost stream from other
  // failures.
  requestLost_ = true;
  Fail(QStringLiteral("A conexão com o servidor de aplicação %1 foi perdida.").arg(Address()));
}

void TSocketTransport::FailTimeout() {
  Fail(QStringLiteral("O servidor de aplicação %1 não respondeu em %2 s.")
           .arg(Address(), SecondsText(replyTimeoutMs_)));
}
