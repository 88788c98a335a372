#pragma once
// TLS in front of a Connection: owns the accepted TCP socket as a QSslSocket (server side,
// TLS 1.2 or later) and one end of a local socket pair whose other end the Connection serves
// as if it were the client. Decrypted bytes go into the pair and the Connection's replies come
// back out of it, with backpressure both ways; an end of stream on either side is passed on
// to the other. A client that fails the handshake (one that speaks plain text, say) is
// dropped at once, and so is its Connection.

#include <QObject>
#include <QSslConfiguration>
#include <QTimer>

#include "appserver/net/Connection.h"

class QSocketNotifier;
class QSslSocket;

namespace appserver {

class TlsTunnel : public QObject {
  Q_OBJECT

 public:
  // Takes over `descriptor`; check isValid(), then hand plainDescriptor() (and peer()) to the
  // Connection, which owns that end from then on.
  TlsTunnel(qintptr descriptor, const QSslConfiguration& configuration, int graceMs,
            QObject* parent);
  ~TlsTunnel() override;
  bool isValid() const { return plain_ >= 0 && connectionEnd_ >= 0; }
  int takeConnectionEnd() { return std::exchange(connectionEnd_, -1); }
  const ConnectionPeer& peer() const { return peer_; }

 private:
  void toConnection();
  void toClient();
  void onTlsError();
  void onTlsGone();
  void finishIfDone();

  QSslSocket* tls_;
  ConnectionPeer peer_;
  int plain_ = -1;          // our end of the pair
  int connectionEnd_ = -1;  // the Connection's end, until it is taken
  QSocketNotifier* plainRead_ = nullptr;
  QSocketNotifier* plainWrite_ = nullptr;
  QByteArray toConnection_;  // decrypted bytes the pair has not taken yet
  bool tlsEnded_ = false;    // the client's side is closed
  bool plainEnded_ = false;  // the Connection has ended its side
  QTimer graceTimer_;        // after one side ended, how long the other may take
};

}  // namespace appserver
