#include "appserver/net/TlsTunnel.h"

#include <QSocketNotifier>
#include <QSslSocket>

#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

#include "appserver/net/NetLog.h"

namespace appserver {

namespace {

constexpr qint64 kChunk = 16 * 1024;
// Encrypted output the client has not taken yet, beyond which the Connection's replies wait.
constexpr qint64 kMaxPendingToClient = 256 * 1024;

}  // namespace

TlsTunnel::TlsTunnel(qintptr descriptor, const QSslConfiguration& configuration, int graceMs,
                     QObject* parent)
    : QObject(parent), tls_(new QSslSocket(this)) {
  peer_ = socketPeer(int(descriptor));
  if (!tls_->setSocketDescriptor(descriptor)) {
    qCWarning(lcRpc).noquote() << "TLS connection could not adopt its socket:"
                               << tls_->errorString();
    ::close(int(descriptor));
    return;
  }
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
    qCWarning(lcRpc).noquote() << "TLS connection could not make its socket pair";
    tls_->abort();
    return;
  }
  plain_ = pair[0];
  connectionEnd_ = pair[1];
  tls_->setReadBufferSize(kChunk * 4);
  tls_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  tls_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);

  plainRead_ = new QSocketNotifier(plain_, QSocketNotifier::Read, this);
  connect(plainRead_, &QSocketNotifier::activated, this, &TlsTunnel::toClient);
  plainWrite_ = new QSocketNotifier(plain_, QSocketNotifier::Write, this);
  plainWrite_->setEnabled(false);
  connect(plainWrite_, &QSocketNotifier::activated, this, &TlsTunnel::toConnection);
  graceTimer_.setSingleShot(true);
  graceTimer_.setInterval(graceMs);
  connect(&graceTimer_, &QTimer::timeout, this, [this] {
    tlsEnded_ = plainEnded_ = true;
    finishIfDone();
  });

  connect(tls_, &QSslSocket::readyRead, this, &TlsTunnel::toConnection);
  connect(tls_, &QSslSocket::bytesWritten, this, [this] {
    if (!plainEnded_ && tls_->bytesToWrite() < kMaxPendingToClient) plainRead_->setEnabled(true);
  });
  connect(tls_, &QSslSocket::disconnected, this, &TlsTunnel::onTlsGone);
  connect(tls_, &QSslSocket::errorOccurred, this, &TlsTunnel::onTlsError);
  tls_->setSslConfiguration(configuration);
  tls_->startServerEncryption();
}

TlsTunnel::~TlsTunnel() {
  tls_->disconnect(this);
  tls_->abort();
  if (plain_ >= 0) ::close(plain_);
  if (connectionEnd_ >= 0) ::close(connectionEnd_);
}

void TlsTunnel::toConnection() {
  if (plain_ < 0) return;
  for (;;) {
    if (toConnection_.isEmpty()) {
      if (tls_->bytesAvailable() <= 0) break;
      toConnection_ = tls_->read(kChunk);
    }
    const ssize_t n = ::send(plain_, toConnection_.constData(), size_t(toConnection_.size()),
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      toConnection_.remove(0, n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The Connection reads no further for now: so do we, and Qt's capped buffer stops
      // reading from the client.
      plainWrite_->setEnabled(true);
      return;
    }
    toConnection_.clear();  // the Connection is gone
    plainEnded_ = true;
    break;
  }
  plainWrite_->setEnabled(false);
  if (tlsEnded_ && toConnection_.isEmpty()) ::shutdown(plain_, SHUT_WR);
  finishIfDone();
}

void TlsTunnel::toClient() {
  if (tls_->bytesToWrite() >= kMaxPendingToClient) {
    plainRead_->setEnabled(false);  // resumed by bytesWritten
    return;
  }
  char buffer[kChunk];
  const ssize_t n = ::recv(plain_, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n > 0) {
    // Once the client is gone, the Connection's last replies have nowhere to go.
    if (!tlsEnded_) tls_->write(buffer, n);
    return;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
  // The Connection has ended its side (or closed): so does the TLS stream, once flushed.
  plainEnded_ = true;
  plainRead_->setEnabled(false);
  if (!tlsEnded_) {
    tls_->disconnectFromHost();
    graceTimer_.start();
  }
  finishIfDone();
}

void TlsTunnel::onTlsError() {
  if (!tls_->isEncrypted()) {
    qCInfo(lcRpc).noquote() << QStringLiteral("%1:%2 TLS handshake failed: %3")
                                   .arg(peer_.address.toString())
                                   .arg(peer_.port)
                                   .arg(logSafe(tls_->errorString(), 200));
    // Nothing reached the Connection: it is closed at once, not drained.
    tlsEnded_ = plainEnded_ = true;
    finishIfDone();
    return;
  }
  if (tls_->state() != QAbstractSocket::ConnectedState) onTlsGone();
}

void TlsTunnel::onTlsGone() {
  if (tlsEnded_) return;
  tlsEnded_ = true;
  toConnection();  // passes on what is left, then the end of the stream
  if (!plainEnded_) graceTimer_.start();
}

void TlsTunnel::finishIfDone() {
  if (!tlsEnded_ || !plainEnded_) return;
  graceTimer_.stop();
  for (QSocketNotifier* notifier : {plainRead_, plainWrite_})
    if (notifier) notifier->setEnabled(false);
  if (plain_ >= 0) {
    ::close(plain_);
    plain_ = -1;
  }
  tls_->abort();
  deleteLater();
}

}  // namespace appserver
