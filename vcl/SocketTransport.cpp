#include "vcl/SocketTransport.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QJsonObject>
#include <QLocale>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>

#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "vcl/SysUtils.h"

namespace rpc = wire::rpc;

namespace {

constexpr int kSliceMs = 50;
constexpr qint64 kReadChunk = 64 * 1024;

// The name of the operating-system user running this process, which the server records,
// marked not verified, with the changes made over the connection when nobody logs in.
QString OperatingSystemUser() {
  if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name)
    return QString::fromLocal8Bit(entry->pw_name);
  return qEnvironmentVariable("USER");
}

std::function<void()>& WaitHook() {
  static std::function<void()> hook;
  return hook;
}

void CallWaitHook() {
  if (const std::function<void()>& hook = WaitHook()) hook();
}

// Calls the wait hook when a slice has passed since the last call, also while data keeps
// arriving and no wait ever times out.
class WaitPacer {
 public:
  WaitPacer() { last_.start(); }
  void Pulse() {
    if (last_.elapsed() < kSliceMs) return;
    last_.restart();
    CallWaitHook();
  }

 private:
  QElapsedTimer last_;
};

// What one wait for reply bytes straight on a plain stream's descriptor brought.
enum class Received { Bytes, Nothing, Closed };

// Waits up to `ms` for bytes on `fd` and hands what arrived to `framer`: one poll and one
// read, where the socket's own wait also asks the kernel how much is there and copies the
// bytes through its buffer.
Received ReceiveInto(int fd, rpc::LineFramer& framer, int ms) {
  pollfd poller{fd, POLLIN, 0};
  const int ready = ::poll(&poller, 1, ms);
  if (ready < 0 && errno != EINTR) return Received::Closed;
  if (ready <= 0) return Received::Nothing;
  char bytes[16 * 1024];
  const ssize_t count = ::recv(fd, bytes, sizeof bytes, MSG_DONTWAIT);
  if (count > 0) {
    framer.append(QByteArrayView(bytes, count));
    return Received::Bytes;
  }
  if (count == 0) return Received::Closed;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Received::Nothing
                                                                   : Received::Closed;
}

int SliceOf(const QDeadlineTimer& deadline) {
  return static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, kSliceMs));
}

QString SecondsText(int ms) {
  if (ms % 1000 == 0) return QString::number(ms / 1000);
  return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(ms / 1000.0, 'g', 3);
}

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
    default:
      return QStringLiteral("erro %1").arg(code);
  }
}

namespace {

// A descriptor closed on scope exit unless released.
class DescriptorGuard {
 public:
  explicit DescriptorGuard(int fd) : fd_(fd) {}
  ~DescriptorGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  int release() { return std::exchange(fd_, -1); }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Connecting is done on a non-blocking native socket polled in short slices, because a
// QTcpSocket abandons its connection attempt whenever waitForConnected times out. Returns
// the connected descriptor, or -1 with `error` set to the errno of the failure (ETIMEDOUT
// when the deadline passed).
int ConnectDescriptor(const QHostAddress& address, quint16 port, const QDeadlineTimer& deadline,
                      int* error) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (address.protocol() == QAbstractSocket::IPv6Protocol) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::copy(std::begin(bytes.c), std::end(bytes.c), in6->sin6_addr.s6_addr);
    in6->sin6_scope_id = address.scopeId().toUInt();
    length = sizeof(sockaddr_in6);
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(port);
    in4->sin_addr.s_addr = htonl(address.toIPv4Address());
    length = sizeof(sockaddr_in);
  }
  DescriptorGuard fd(::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) {
    *error = errno;
    return -1;
  }
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&storage), length) == 0) return fd.release();
  if (errno != EINPROGRESS) {
    *error = errno;
    return -1;
  }
  for (;;) {
    pollfd poller{fd.get(), POLLOUT, 0};
    const int ready = ::poll(&poller, 1, SliceOf(deadline));
    if (ready > 0) {
      int status = 0;
      socklen_t size = sizeof status;
      if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &status, &size) != 0) status = errno;
      if (status == 0) return fd.release();
      *error = status;
      return -1;
    }
    if (ready < 0 && errno != EINTR) {
      *error = errno;
      return -1;
    }
    CallWaitHook();
    if (deadline.hasExpired()) {
      *error = ETIMEDOUT;
      return -1;
    }
  }
}

}  // namespace

void SetSocketWaitHook(std::function<void()> hook) {
  WaitHook() = std::move(hook);
}

TSocketTransport::TSocketTransport() = default;

TSocketTransport::~TSocketTransport() {
  Disconnect(false);
}

void TSocketTransport::SetConnectTimeout(int ms) {
  connectTimeoutMs_ = std::max(1, ms);
}

void TSocketTransport::SetReplyTimeout(int ms) {
  replyTimeoutMs_ = std::max(1, ms);
}

QString TSocketTransport::Address() const {
  const bool ipv6 = host_.contains(QLatin1Char(':'));
  return QStringLiteral("%1:%2").arg(ipv6 ? QStringLiteral("[%1]").arg(host_) : host_).arg(port_);
}

void TSocketTransport::CheckIdle() const {
  if (busy_)
    throw Exception(QStringLiteral("Uma chamada ao servidor de aplicação %1 já está em andamento.")
                        .arg(Address()));
}

void TSocketTransport::Connect() {
  if (events_.beforeConnect) events_.beforeConnect();
  if (host_.isEmpty() || port_ < 1 || port_ > 65535)
    throw Exception(
        QStringLiteral("O endereço do servidor de aplicação (%1) não é válido.").arg(Address()));

  busy_ = true;
  try {
    const QDeadlineTimer deadline(connectTimeoutMs_);
    OpenStream(deadline);
    if (useTls_) StartTls(deadline);
    OpenServerObject();
  } catch (...) {
    busy_ = false;
    Disconnect(false);
    throw;
  }
  busy_ = false;
  opened_ = true;
  if (events_.afterConnect) events_.afterConnect();
}

void TSocketTransport::OpenStream(const QDeadlineTimer& deadline) {
  const QString failure =
      QStringLiteral("Não foi possível conectar ao servidor de aplicação %1: %2.");
  QList<QHostAddress> addresses;
  if (QHostAddress literal(host_); !literal.isNull())
    addresses.append(literal);
  else
    addresses = QHostInfo::fromName(host_).addresses();
  if (addresses.isEmpty())
    throw Exception(failure.arg(Address(), QStringLiteral("servidor não encontrado")));

  int descriptor = -1;
  int error = 0;
  for (const QHostAddress& address : addresses) {
    descriptor = ConnectDescriptor(address, static_cast<quint16>(port_), deadline, &error);
    if (descriptor >= 0 || error == ETIMEDOUT) break;
  }
  if (descriptor < 0) {
    QString reason = QStringLiteral("falha de rede");
    if (error == ECONNREFUSED)
      reason = QStringLiteral("conexão recusada");
    else if (error == ETIMEDOUT)
      reason =
          QStringLiteral("o servidor não respondeu em %1 s").arg(SecondsText(connectTimeoutMs_));
    else if (error == ENETUNREACH || error == EHOSTUNREACH)
      reason = QStringLiteral("servidor inacessível");
    throw Exception(failure.arg(Address(), reason));
  }

  if (useTls_)
    socket_ = std::make_unique<QSslSocket>();
  else
    socket_ = std::make_unique<QTcpSocket>();
  if (!socket_->setSocketDescriptor(descriptor)) {
    ::close(descriptor);
    socket_.reset();
    throw Exception(failure.arg(Address(), QStringLiteral("falha de rede")));
  }
  socket_->setReadBufferSize(kReadChunk);
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  framer_ = rpc::LineFramer();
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
  socket->setPeerVerifyName(host_);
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
      reason = QStringLiteral("o certificado do servidor não vale para o nome \"%1\"").arg(host_);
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
    const rpc::CallReply reply = Handshake(rpc::kLoginMethod, {user, password});
    password.fill(QLatin1Char('\0'));
    if (!reply.isError) return;
    if (reply.errorCode != rpc::kInvalidCredentials)
      Fail(QStringLiteral("O servidor de aplicação %1 recusou o login: %2 (%3).")
               .arg(Address(), ServerFaultText(reply.errorCode), reply.errorMessage));
    rejected = true;
  }
}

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
  opened_ = false;
  if (socket_) {
    socket_->abort();
    socket_.reset();
  }
  if (notify && wasOpen && events_.afterDisconnect) events_.afterDisconnect();
}

bool TSocketTransport::ClosedByServer() const {
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return true;
  // A zero-timeout look at the native socket: the server's close (FIN) or reset is seen
  // here before a request is written into a stream that can no longer answer it.
  const int fd = static_cast<int>(socket_->socketDescriptor());
  pollfd poller{fd, POLLIN | POLLRDHUP, 0};
  if (::poll(&poller, 1, 0) <= 0) return false;
  if (poller.revents & (POLLERR | POLLHUP | POLLRDHUP | POLLNVAL)) return true;
  char byte = 0;
  const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (peeked == 0) return true;
  return peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
}

void TSocketTransport::Exchange(const FrameFor& frameFor, const TakeReply& take, TResend resend) {
  CheckIdle();
  for (int attempt = 1;; ++attempt) {
    if (opened_ && ClosedByServer()) Disconnect(true);
    if (!opened_) Connect();
    busy_ = true;
    try {
      Request(frameFor, take);
      busy_ = false;
      return;
    } catch (...) {
      busy_ = false;
      const bool resendable = requestLost_ && (!requestLeft_ || resend == TResend::rsRead);
      if (attempt > 1 || !resendable) throw;
    }
  }
}

void TSocketTransport::Request(const FrameFor& frameFor, const TakeReply& take) {
  const qint64 id = nextId_++;
  const QDeadlineTimer deadline(replyTimeoutMs_);
  requestLeft_ = false;
  requestLost_ = false;
  Send(frameFor(id), deadline);
  const bool plain = !qobject_cast<QSslSocket*>(socket_.get());
  WaitPacer pacer;
  for (;;) {
    if (socket_->bytesAvailable() > 0) framer_.append(socket_->read(kReadChunk));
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
    if (framer_.overflowed())
      Fail(QStringLiteral("Resposta inválida do servidor de aplicação %1.").arg(Address()));
    if (socket_->bytesAvailable() > 0) continue;
    if (deadline.hasExpired()) FailTimeout();
    // A plain stream is read straight from its descriptor once the socket's buffer is empty
    // (as it is here); TLS must go through its socket, which decrypts.
    bool arrived = false;
    if (plain && socket_->state() == QAbstractSocket::ConnectedState) {
      const Received received =
          ReceiveInto(static_cast<int>(socket_->socketDescriptor()), framer_, SliceOf(deadline));
      if (received == Received::Closed) FailLost();
      arrived = received == Received::Bytes;
    } else {
      arrived = socket_->waitForReadyRead(SliceOf(deadline));
    }
    if (!arrived) {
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
    const ssize_t sent = ::send(static_cast<int>(socket_->socketDescriptor()), frame.constData(),
                                static_cast<size_t>(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) FailLost();
    if (sent > 0) requestLeft_ = true;
    if (sent == frame.size()) return;
    if (sent > 0) rest = frame.mid(sent);
  }
  // The socket buffers the rest; bytes leave the client only as the buffer drains.
  if (socket_->write(rest) != rest.size()) FailLost();
  socket_->flush();
  if (socket_->bytesToWrite() < rest.size()) requestLeft_ = true;
  while (socket_->bytesToWrite() > 0) {
    const bool progressed = socket_->waitForBytesWritten(SliceOf(deadline));
    if (socket_->bytesToWrite() < rest.size()) requestLeft_ = true;
    if (progressed) continue;
    if (socket_->state() != QAbstractSocket::ConnectedState) FailLost();
    CallWaitHook();
    if (deadline.hasExpired()) FailTimeout();
  }
  requestLeft_ = true;
}

void TSocketTransport::Fail(const QString& message) {
  Disconnect(true);
  throw Exception(message);
}

void TSocketTransport::FailLost() {
  requestLost_ = true;
  Fail(QStringLiteral("A conexão com o servidor de aplicação %1 foi perdida.").arg(Address()));
}

void TSocketTransport::FailTimeout() {
  Fail(QStringLiteral("O servidor de aplicação %1 não respondeu em %2 s.")
           .arg(Address(), SecondsText(replyTimeoutMs_)));
}
