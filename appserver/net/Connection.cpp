#include "appserver/net/Connection.h"

#include <QHostAddress>
#include <QMutex>
#include <QSocketNotifier>
#include <QTimerEvent>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <utility>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "appserver/net/NetLog.h"
#include "appserver/net/ServerTls.h"

namespace appserver {

namespace {

// What one read takes from the socket. The connection reads again only once it has served
// every complete line of the last chunk, so this also bounds how far it reads ahead, and
// what a connection may take beyond the buffer budget before it waits.
constexpr qsizetype kReadChunk = 16 * 1024;

// How often a connection that waits for the buffer budget looks again.
constexpr int kBudgetRetryMs = 100;

QString peerName(const ConnectionPeer& peer) {
  if (peer.address.isNull()) return QStringLiteral("unknown peer");
  if (peer.address.protocol() == QAbstractSocket::IPv6Protocol)
    return QStringLiteral("[%1]:%2").arg(peer.address.toString()).arg(peer.port);
  return QStringLiteral("%1:%2").arg(peer.address.toString()).arg(peer.port);
}

bool setUp(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return false;
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  return true;
}

// One read buffer per worker thread: a connection keeps only what it has not served yet.
char* readBuffer() {
  thread_local std::unique_ptr<char[]> buffer(new char[kReadChunk]);
  return buffer.get();
}

}  // namespace

// Hands a login's outcome from the checking thread to its connection's thread, as long as the
// connection exists: the connection closes the mailbox before it goes.
class LoginMailbox {
 public:
  explicit LoginMailbox(Connection* connection) : connection_(connection) {}
  void post(LoginOutcome outcome) {
    const QMutexLocker lock(&mutex_);
    if (!connection_) return;
    Connection* connection = connection_;
    QMetaObject::invokeMethod(
        connection, [connection, outcome] { connection->onLoginDecided(outcome); },
        Qt::QueuedConnection);
  }
  void close() {
    const QMutexLocker lock(&mutex_);
    connection_ = nullptr;
  }

 private:
  QMutex mutex_;
  Connection* connection_;
};

ConnectionPeer socketPeer(int fd) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return {};
  if (storage.ss_family == AF_INET6)
    return {QHostAddress(reinterpret_cast<const sockaddr*>(&storage)),
            ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port)};
  if (storage.ss_family == AF_INET)
    return {QHostAddress(reinterpret_cast<const sockaddr*>(&storage)),
            ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port)};
  return {};
}

Connection::Connection(qintptr descriptor, int id, const ServerRegistry& registry,
                       const RpcServerOptions& options, BufferBudget& budget, TurnQueue& turns,
                       QObject* parent)
    : QObject(parent),
      options_(options),
      id_(id),
      framer_(options.maxFrameSize),
      budgetShare_(budget),
      turns_(turns) {
  const int fd = int(descriptor);
  if (!setUp(fd)) {
    qCWarning(lcRpc).noquote() << "connection" << id_
                               << "could not adopt its socket:" << std::strerror(errno);
    return;
  }
  fd_ = fd;
  age_.start();
  const ConnectionPeer client = socketPeer(fd_);
  peer_ = QStringLiteral("#%1 %2").arg(id_).arg(peerName(client));
  dispatcher_ = std::make_unique<Dispatcher>(registry, peer_, options.maxFrameSize);
  dispatcher_->identity().peer = peerName(client);
  if (options.login) dispatcher_->setLoginService(options.login.get(), client.address);
  dispatcher_->setRightsService(options.rights.get());
  dispatcher_->setHealthService(options.health.get());

  readNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
  connect(readNotifier_, &QSocketNotifier::activated, this, &Connection::onReadable);

  if (options.login) loginMailbox_ = std::make_shared<LoginMailbox>(this);
  if (options.tls) {
    tls_ = std::make_unique<TlsSession>(*options.tls);
    handshakeTimer_.start(options.handshakeTimeoutMs, this);
  }
  idleTimer_.start(options.idleTimeoutMs, this);
  if (options.login && options.login->required()) loginTimer_.start(options.loginTimeoutMs, this);
  qCDebug(lcRpc).noquote() << peer_ << "connected";
}

Connection::~Connection() {
  if (loginMailbox_) loginMailbox_->close();
  if (queued_) turns_.remove(this);
  if (fd_ >= 0) ::close(fd_);
}

void Connection::abort() {
  finish(QStringLiteral("server stopping"));
}

void Connection::timerEvent(QTimerEvent* event) {
  // Each timer goes off once: it is stopped before what it sets off, which may start it again.
  const int id = event->timerId();
  const auto fired = [id](QBasicTimer& timer) {
    if (timer.timerId() != id) return false;
    timer.stop();
    return true;
  };
  if (fired(idleTimer_))
    closeGracefully(QStringLiteral("no complete request for %1 ms").arg(options_.idleTimeoutMs));
  else if (fired(frameTimer_))
    closeGracefully(QStringLiteral("line not completed within %1 ms").arg(options_.frameTimeoutMs));
  else if (fired(budgetTimer_))
    updateNotifiers();
  else if (fired(graceTimer_))
    finish(QStringLiteral("did not take its last replies in time"));
  else if (fired(handshakeTimer_))
    finish(QStringLiteral("TLS handshake not done within %1 ms").arg(options_.handshakeTimeoutMs));
  else if (fired(loginTimer_))
    onLoginTimeUp();
  else if (fired(loginWaitTimer_))
    checkLogin();
  else
    QObject::timerEvent(event);
}

void Connection::onReadable() {
  if (state_ == State::Finished) return;
  char* buffer = readBuffer();
  const ssize_t n = ::recv(fd_, buffer, kReadChunk, 0);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    finish(QStringLiteral("connection lost: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return;
  }
  if (state_ == State::Draining) {
    // Our side is shut: the client's last bytes are dropped until it ends its side.
    if (n == 0) finish(QStringLiteral("closed"));
    return;
  }
  if (state_ != State::Serving) return;
  if (n > 0 && tls_) {
    if (!takeTlsInput(QByteArrayView(buffer, n))) return;
  } else if (n > 0) {
    takeInput(QByteArrayView(buffer, n));
  }
  if (n == 0 || (tls_ && tls_->peerClosed())) {
    inputEnded_ = true;
    idleTimer_.stop();
    frameTimer_.stop();
  }
  if (n > 0 && !withinLimits()) return;
  serveTurn();
}

bool Connection::takeTlsInput(QByteArrayView received) {
  QByteArray plain;
  const bool ok = tls_->receive(received, plain, output_);
  if (!ok) {
    // What TLS has to say about it (an alert) goes out if the socket takes it at once.
    flushOutput();
    finish(tls_->error());
    return false;
  }
  if (handshakeTimer_.isActive() && tls_->handshakeDone()) handshakeTimer_.stop();
  if (!plain.isEmpty()) takeInput(plain);
  if (pendingOutput() > 0) flushOutput();
  return state_ == State::Serving;
}

void Connection::queueOutput(QByteArray bytes) {
  if (!tls_) {
    // A reply to a connection with nothing waiting becomes the output as it is, not a copy.
    if (output_.isEmpty())
      output_ = std::move(bytes);
    else
      output_ += bytes;
    return;
  }
  if (!tls_->send(bytes, output_))
    qCWarning(lcRpc).noquote() << peer_ << "could not encrypt a reply:" << tls_->error();
}

void Connection::takeInput(QByteArrayView chunk) {
  // The idle time counts from the last complete request; the frame time from the first byte
  // of a line that is not complete yet.
  // A request restarts the idle time when it is served; blank lines are no activity.
  const qsizetype lastNewline = chunk.lastIndexOf('\n');
  if (lastNewline >= 0) {
    if (lastNewline == chunk.size() - 1)
      frameTimer_.stop();
    else
      frameTimer_.start(options_.frameTimeoutMs, this);
  } else if (!frameTimer_.isActive()) {
    frameTimer_.start(options_.frameTimeoutMs, this);
  }
  framer_.append(chunk);
}

void Connection::onWritable() {
  flushOutput();
}

void Connection::serveTurn() {
  queued_ = false;
  if (state_ != State::Serving || login_) return;
  if (!nextLine_) nextLine_ = takeLine();
  if (nextLine_) {
    const QByteArray line = std::move(*nextLine_);
    nextLine_.reset();
    handleLine(line);
    if (login_) {
      drained_ = false;  // reads no further until the reply has gone
      flushOutput();     // the replies before the login go out meanwhile
      return;
    }
    // Looking ahead tells whether this connection needs another turn, or may read again.
    nextLine_ = takeLine();
    // A line begun behind this request gets its frame time from now: its client may have
    // waited for this reply, and the server read nothing while it served.
    if (!nextLine_ && framer_.bufferedSize() > 0) frameTimer_.start(options_.frameTimeoutMs, this);
  }
  drained_ = !nextLine_;
  if (state_ == State::Serving && framer_.overflowed()) {
    // The rest of the stream belongs to the oversize line: there is no next frame to find.
    queueOutput(wire::rpc::encodeError(
        QJsonValue::Null, wire::rpc::kFrameTooLarge,
        QStringLiteral("frame exceeds the limit of %1 bytes").arg(options_.maxFrameSize)));
    closeGracefully(QStringLiteral("frame over the limit of %1 bytes").arg(options_.maxFrameSize));
    return;
  }
  if (state_ == State::Serving && drained_ && inputEnded_) {
    if (framer_.bufferedSize() > 0)
      qCInfo(lcRpc).noquote() << peer_ << "ended its stream in the middle of a line of"
                              << framer_.bufferedSize() << "bytes; that line is not served";
    closeGracefully(QStringLiteral("client ended its stream"));
    return;
  }
  // Replies to requests that came together go out together, in one send, unless they have
  // grown to a chunk meanwhile.
  if (drained_ || pendingOutput() >= kReadChunk)
    flushOutput();
  else if (withinLimits())
    updateNotifiers();
  if (state_ == State::Serving && !drained_ && !queued_) {
    queued_ = true;
    turns_.add(this);
  }
}

std::optional<QByteArray> Connection::takeLine() {
  std::optional<QByteArray> line;
  do {
    line = framer_.nextLine();
  } while (line && line->trimmed().isEmpty());
  return line;
}

void Connection::handleLine(const QByteArray& line) {
  if (state_ == State::Serving && !inputEnded_) idleTimer_.start(options_.idleTimeoutMs, this);
  std::optional<QByteArray> reply = dispatcher_->handleFrame(line);
  if (std::optional<Dispatcher::PendingLogin> login = dispatcher_->takePendingLogin()) {
    startLogin(std::move(*login));
    return;
  }
  if (reply) queueOutput(std::move(*reply));
}

void Connection::startLogin(Dispatcher::PendingLogin login) {
  login_ = std::move(login);
  if (!scheduleLogin()) {
    queueOutput(dispatcher_->finishLogin(*login_, LoginOutcome::Busy));
    login_.reset();
    return;
  }
  // The server makes the attempt wait, not the client: no idle time runs until it is answered.
  idleTimer_.stop();
}

bool Connection::scheduleLogin() {
  const LoginSchedule schedule =
      dispatcher_->loginService()->schedule(login_->user, dispatcher_->client());
  if (schedule.busy) return false;
  loginWaitTimer_.start(schedule.waitMs, this);
  return true;
}

void Connection::checkLogin() {
  if (!login_ || state_ != State::Serving) return;
  if (std::exchange(scheduleLoginAgain_, false)) {
    if (!scheduleLogin()) onLoginDecided(LoginOutcome::Busy);
    return;
  }
  dispatcher_->loginService()->check(
      login_->user, login_->password, dispatcher_->client(),
      [mailbox = loginMailbox_](LoginOutcome outcome) { mailbox->post(outcome); });
}

void Connection::onLoginDecided(LoginOutcome outcome) {
  if (!login_ || state_ != State::Serving) return;
  if (outcome == LoginOutcome::Again) {
    // Another attempt of this user is being checked: its outcome may bring a penalty that
    // this one must wait for, so the schedule is asked again in a moment.
    scheduleLoginAgain_ = true;
    loginWaitTimer_.start(kLoginAgainMs, this);
    return;
  }
  queueOutput(dispatcher_->finishLogin(*login_, outcome));
  login_.reset();
  if (!inputEnded_) idleTimer_.start(options_.idleTimeoutMs, this);
  if (outcome == LoginOutcome::Accepted) {
    loginTimer_.stop();
    loginTimeUp_ = false;
  } else if (loginTimeUp_) {
    closeGracefully(QStringLiteral("not logged in within %1 ms").arg(options_.loginTimeoutMs));
    return;
  }
  serveTurn();
}

void Connection::onLoginTimeUp() {
  // A login under way is decided first: the server, not the client, made it wait.
  if (login_) {
    loginTimeUp_ = true;
    return;
  }
  closeGracefully(QStringLiteral("not logged in within %1 ms").arg(options_.loginTimeoutMs));
}

void Connection::flushOutput() {
  if (state_ == State::Finished || state_ == State::Draining) return;
  while (outputSent_ < output_.size()) {
    const ssize_t n = ::send(fd_, output_.constData() + outputSent_,
                             size_t(output_.size() - outputSent_), MSG_NOSIGNAL);
    if (n > 0) {
      outputSent_ += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    finish(QStringLiteral("connection lost: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    return;
  }
  if (outputSent_ == output_.size()) {
    output_.clear();
    outputSent_ = 0;
  } else if (outputSent_ > kReadChunk && outputSent_ > output_.size() / 2) {
    output_.remove(0, outputSent_);
    outputSent_ = 0;
  }
  if (!withinLimits()) return;
  if (state_ == State::Closing && pendingOutput() == 0) {
    shutDownOurSide();
    return;
  }
  updateNotifiers();
}

bool Connection::withinLimits() {
  budgetShare_.hold(framer_.bufferedSize() + (nextLine_ ? nextLine_->size() : 0) + pendingOutput());
  if (pendingOutput() > options_.maxPendingOutput) {
    qCWarning(lcRpc).noquote() << peer_ << "leaves" << pendingOutput()
                               << "bytes of replies unread; closing";
    finish(QStringLiteral("too many replies unread"));
    return false;
  }
  const BufferBudget& budget = budgetShare_.budget();
  if (pendingOutput() > budget.fairShare() && budget.exceeded()) {
    qCWarning(lcRpc).noquote() << peer_ << "leaves" << pendingOutput()
                               << "bytes of replies unread while the server is over its buffer"
                               << "budget of" << budget.limit() << "bytes; closing";
    finish(QStringLiteral("too many replies unread for the buffer budget"));
    return false;
  }
  return true;
}

void Connection::updateNotifiers() {
  if (state_ == State::Finished) return;
  bool read = state_ == State::Draining || (state_ == State::Serving && drained_ && !inputEnded_);
  // In the middle of a line, more input waits while the server's buffers are full; a new
  // line may always begin, so that a request of ordinary size is still served.
  const BufferBudget& budget = budgetShare_.budget();
  if (read && state_ == State::Serving && framer_.bufferedSize() > 0 &&
      budget.wouldExceed(kReadChunk)) {
    // Of those that wait, the ones that hold the most give their buffers back.
    if (framer_.bufferedSize() > budget.fairShare()) {
      qCWarning(lcRpc).noquote() << peer_ << "holds" << framer_.bufferedSize()
                                 << "bytes of an unfinished line while the server's buffers are"
                                 << "full (" << budget.limit() << "bytes ); closing";
      finish(QStringLiteral("unfinished line over the buffer budget"));
      return;
    }
    read = false;
    if (!budgetTimer_.isActive()) budgetTimer_.start(kBudgetRetryMs, this);
  }
  readNotifier_->setEnabled(read);
  const bool write = state_ != State::Draining && pendingOutput() > 0;
  // Made the first time a reply waits for room: most connections never need it.
  if (write && !writeNotifier_) {
    writeNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &Connection::onWritable);
  }
  if (writeNotifier_) writeNotifier_->setEnabled(write);
  // The frame time of a line begun runs only while the connection reads, not while it
  // serves the requests before that line.
  if (state_ == State::Serving && !drained_)
    frameTimer_.stop();
  else if (read && state_ == State::Serving && framer_.bufferedSize() > 0 &&
           !frameTimer_.isActive())
    frameTimer_.start(options_.frameTimeoutMs, this);
}

void Connection::closeGracefully(const QString& reason) {
  if (state_ != State::Serving) return;
  state_ = State::Closing;
  idleTimer_.stop();
  frameTimer_.stop();
  closeReason_ = reason;
  qCDebug(lcRpc).noquote() << peer_ << "closing:" << reason;
  if (tls_) tls_->close(output_);  // after the last reply, which is encrypted already
  graceTimer_.start(options_.closeGraceMs, this);
  flushOutput();
}

void Connection::shutDownOurSide() {
  // Closing with the client's bytes still unread would reset the connection, and the client
  // could lose the replies just sent: shut our side, then read until the client ends its.
  ::shutdown(fd_, SHUT_WR);
  int unread = 0;
  if (inputEnded_ || (::ioctl(fd_, FIONREAD, &unread) == 0 && unread == 0)) {
    finish(QStringLiteral("closed"));
    return;
  }
  state_ = State::Draining;
  updateNotifiers();
}

void Connection::finish(const QString& reason) {
  if (state_ == State::Finished) return;
  state_ = State::Finished;
  if (queued_) turns_.remove(this);
  queued_ = false;
  idleTimer_.stop();
  frameTimer_.stop();
  budgetTimer_.stop();
  graceTimer_.stop();
  handshakeTimer_.stop();
  loginTimer_.stop();
  loginWaitTimer_.stop();
  login_.reset();
  // This may run inside a notifier's own signal: it goes later, but listens no more.
  for (QSocketNotifier* notifier : {readNotifier_, writeNotifier_}) {
    if (!notifier) continue;
    notifier->setEnabled(false);
    notifier->deleteLater();
  }
  readNotifier_ = writeNotifier_ = nullptr;
  ::close(fd_);
  fd_ = -1;
  output_ = QByteArray();
  outputSent_ = 0;
  framer_ = wire::rpc::LineFramer(options_.maxFrameSize);
  nextLine_.reset();
  budgetShare_.hold(0);
  logSessionEnd(reason);
  emit finished();
}

void Connection::logSessionEnd(const QString& reason) const {
  const SessionIdentity& who = dispatcher_->identity();
  const QString user = who.user.isEmpty() ? QStringLiteral("-")
                       : who.verified     ? logSafe(who.user)
                                          : logSafe(who.user) + QStringLiteral(" (not verified)");
  // A close the server began ends with "closed" once the client has taken the last replies.
  const QString ended = closeReason_.isEmpty() ? reason
                        : reason == QLatin1String("closed")
                            ? closeReason_
                            : closeReason_ + QStringLiteral(", then ") + reason;
  qCInfo(lcRpc).noquote() << QStringLiteral(
                                 "session #%1 of %2 from %3 ended after %4 ms and %5 calls: %6")
                                 .arg(id_)
                                 .arg(user, who.peer)
                                 .arg(age_.elapsed())
                                 .arg(dispatcher_->callCount())
                                 .arg(ended);
}

}  // namespace appserver
