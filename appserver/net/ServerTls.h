#pragma once
// The server's TLS: one context made from its certificate and key files (PEM; TLS 1.2 or
// later, no client certificates asked for), and a TlsSession per connection that encrypts
// and decrypts in memory, so that the connection does its own socket I/O on one descriptor.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <memory>

struct ssl_ctx_st;
struct ssl_st;
struct bio_st;

namespace appserver {

class ServerTls {
 public:
  // Reads the certificate (with any chain after it) and its unencrypted private key. Throws
  // std::runtime_error with a one-line reason when a file cannot be used or the key does not
  // belong to the certificate.
  static std::shared_ptr<ServerTls> fromFiles(const QString& certificateFile,
                                              const QString& keyFile);
  ~ServerTls();
  ServerTls(const ServerTls&) = delete;
  ServerTls& operator=(const ServerTls&) = delete;

  // What the operator should know at start: a certificate expired or not valid yet.
  const QStringList& warnings() const { return warnings_; }
  ssl_ctx_st* context() const { return context_; }

 private:
  ServerTls() = default;
  ssl_ctx_st* context_ = nullptr;
  QStringList warnings_;
};

// The server side of one TLS connection, without a socket: bytes from the client go in,
// decrypted bytes come out; replies go in, bytes for the client come out.
class TlsSession {
 public:
  explicit TlsSession(const ServerTls& tls);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Takes bytes read from the client; appends what they decrypt to into `plain`, and what
  // the session has to send (handshake, alerts) to `toClient`. False on a TLS failure
  // (error() says which); the connection should then end at once.
  bool receive(QByteArrayView fromClient, QByteArray& plain, QByteArray& toClient);
  // Encrypts `plain` and appends the records to `toClient`.
  bool send(QByteArrayView plain, QByteArray& toClient);
  // Appends the closing alert (close_notify) to `toClient`.
  void close(QByteArray& toClient);

  bool handshakeDone() const;
  // The client has closed its side of TLS (close_notify): no more input will come.
  bool peerClosed() const { return peerClosed_; }
  const QString& error() const { return error_; }

 private:
  void drain(QByteArray& toClient);
  // `bio` (empty), or a new one in its place when it has grown; the session frees the old one.
  bio_st* releaseIfLarge(bio_st* bio, bool reading);
  bool failed(int result, const char* what);

  ssl_st* ssl_ = nullptr;
  bio_st* in_ = nullptr;   // what the client sent, for the session to read
  bio_st* out_ = nullptr;  // what the session wrote, for the client
  bool peerClosed_ = false;
  QString error_;
};

}  // namespace appserver
