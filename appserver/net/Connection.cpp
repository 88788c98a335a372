#include "Connection.h"

#include <QTcpSocket>

#include "NetLog.h"

namespace appserver {

namespace {

// What one read takes from the socket, and what Qt may buffer for us: with the framer's
// line limit, this bounds the memory a client can make a connection hold.
constexpr qint64 kReadChunk = 64 * 1024;

QString peerName(const QTcpSocket& socket) {
  const QHostAddress address = socket.peerAddress();
  const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                           ? QStringLiteral("[%1]").arg(address.toString())
                           : address.toString();
  return QStringLiteral("%1:%2").arg(host).arg(socket.peerPort());
}

}  // namespace

Connection::Connection(qintptr descriptor, int id, const ServerRegistry& registry,
                       const RpcServerOptions& options, QObject* parent)
    : QObject(parent),
      options_(options),
      id_(id),
      socket_(new QTcpSocket(this)),
      framer_(options.maxFrameSize) {
  if (!socket_->setSocketDescriptor(descriptor)) {
    qCWarning(lcRpc).noquote() << "connection" << id_
                               << "could not adopt its socket:" << socket_->errorString();
    return;
  }
  valid_ = true;
  age_.start();
  peer_ = QStringLiteral("#%1 %2").arg(id_).arg(peerName(*socket_));
  dispatcher_ = std::make_unique<Dispatcher>(registry, peer_, options.maxFrameSize);
  socket_->setReadBufferSize(kReadChunk);
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);

  idleTimer_.setSingleShot(true);
  idleTimer_.setInterval(options.idleTimeoutMs);
  connect(&idleTimer_, &QTimer::timeout, this, [this] {
    closeGracefully(QStringLiteral("idle for %1 ms").arg(options_.idleTimeoutMs));
  });
  graceTimer_.setSingleShot(true);
  graceTimer_.setInterval(options.closeGraceMs);
  connect(&graceTimer_, &QTimer::timeout, this, [this] { socket_->abort(); });

  connect(socket_, &QTcpSocket::readyRead, this, &Connection::readFrames);
  connect(socket_, &QTcpSocket::disconnected, this, &Connection::onDisconnected);
  connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    if (socket_->state() == QAbstractSocket::UnconnectedState) onDisconnected();
  });
  idleTimer_.start();
  qCInfo(lcRpc).noquote() << peer_ << "connected";
}

Connection::~Connection() {
  socket_->disconnect(this);
}

void Connection::abort() {
  closing_ = true;
  socket_->abort();
  onDisconnected();
}

void Connection::readFrames() {
  while (!closing_ && socket_->bytesAvailable() > 0) {
    idleTimer_.start();
    framer_.append(socket_->read(kReadChunk));
    while (!closing_) {
      std::optional<QByteArray> line = framer_.nextLine();
      if (!line) break;
      handleLine(*line);
    }
    if (!closing_ && framer_.overflowed()) {
      // The rest of the stream belongs to the oversize line: there is no next frame to find.
      send(wire::rpc::encodeError(
          QJsonValue::Null, wire::rpc::kFrameTooLarge,
          QStringLiteral("frame exceeds the limit of %1 bytes").arg(options_.maxFrameSize)));
      closeGracefully(
          QStringLiteral("frame over the limit of %1 bytes").arg(options_.maxFrameSize));
    }
  }
  // Whatever arrives once closing has begun is not served.
  if (closing_ && socket_->isOpen()) socket_->skip(socket_->bytesAvailable());
}

void Connection::handleLine(const QByteArray& line) {
  if (line.trimmed().isEmpty()) return;
  if (std::optional<QByteArray> reply = dispatcher_->handleFrame(line)) send(*reply);
}

void Connection::send(const QByteArray& bytes) {
  if (closing_) return;
  socket_->write(bytes);
  if (socket_->bytesToWrite() > options_.maxPendingOutput) {
    qCWarning(lcRpc).noquote() << peer_ << "leaves" << socket_->bytesToWrite()
                               << "bytes of replies unread; closing";
    closing_ = true;
    socket_->abort();
  }
}

void Connection::closeGracefully(const QString& reason) {
  if (closing_) return;
  closing_ = true;
  idleTimer_.stop();
  qCInfo(lcRpc).noquote() << peer_ << "closing:" << reason;
  graceTimer_.start();
  socket_->disconnectFromHost();
}

void Connection::onDisconnected() {
  if (finished_) return;
  finished_ = true;
  closing_ = true;
  idleTimer_.stop();
  graceTimer_.stop();
  qCInfo(lcRpc).noquote() << peer_ << "disconnected after" << age_.elapsed() << "ms and"
                          << dispatcher_->callCount() << "calls";
  emit finished();
}

}  // namespace appserver
