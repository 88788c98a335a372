#include "appserver/net/ServerTls.h"

#include <openssl/bio.h>
#include <openssl/buffer.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QDateTime>
#include <QFile>
#include <stdexcept>

namespace appserver {

namespace {

constexpr int kChunk = 16 * 1024;
// The room that an empty memory BIO may keep between records.
constexpr size_t kKeptBioBytes = 4096;

[[noreturn]] void fail(const QString& reason) {
  throw std::runtime_error(reason.toStdString());
}

QString lastSslError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return QStringLiteral("no detail");
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return QString::fromLatin1(text);
}

// An encrypted key would make OpenSSL ask on the terminal; it is refused instead.
int noPassphrase(char*, int, int, void*) {
  return 0;
}

void requireReadable(const QString& path, const char* what) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    fail(QStringLiteral("cannot read the TLS %1 %2: %3")
             .arg(QLatin1String(what), path, file.errorString()));
}

QString timeText(const ASN1_TIME* time) {
  tm parts{};
  if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return QStringLiteral("an unreadable date");
  return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                   QTime(parts.tm_hour, parts.tm_min, parts.tm_sec), Qt::UTC)
      .toString(Qt::ISODate);
}

}  // namespace

std::shared_ptr<ServerTls> ServerTls::fromFiles(const QString& certificateFile,
                                                const QString& keyFile) {
  requireReadable(certificateFile, "certificate");
  requireReadable(keyFile, "key");
  std::shared_ptr<ServerTls> tls(new ServerTls);
  tls->context_ = SSL_CTX_new(TLS_server_method());
  SSL_CTX* context = tls->context_;
  if (!context) fail(QStringLiteral("TLS is not available: %1").arg(lastSslError()));
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
  // Idle connections keep no buffers; no session cache grows with the clients.
  SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_num_tickets(context, 0);
  SSL_CTX_set_default_passwd_cb(context, noPassphrase);
  const QByteArray certificatePath = QFile::encodeName(certificateFile);
  const QByteArray keyPath = QFile::encodeName(keyFile);
  if (SSL_CTX_use_certificate_chain_file(context, certificatePath.constData()) != 1)
    fail(QStringLiteral("the TLS certificate %1 holds no PEM certificate (%2)")
             .arg(certificateFile, lastSslError()));
  EVP_PKEY* key = nullptr;
  if (BIO* file = BIO_new_file(keyPath.constData(), "r")) {
    key = PEM_read_bio_PrivateKey(file, nullptr, noPassphrase, nullptr);
    BIO_free(file);
  }
  if (!key)
    fail(QStringLiteral("the TLS key %1 holds no unencrypted PEM private key (%2)")
             .arg(keyFile, lastSslError()));
  X509* certificate = SSL_CTX_get0_certificate(context);
  const bool belongs = X509_check_private_key(certificate, key) == 1;
  const bool used = belongs && SSL_CTX_use_PrivateKey(context, key) == 1;
  EVP_PKEY_free(key);
  if (!belongs)
    fail(QStringLiteral("the TLS key %1 does not belong to the certificate %2")
             .arg(keyFile, certificateFile));
  if (!used) fail(QStringLiteral("the TLS key %1 cannot be used (%2)").arg(keyFile, lastSslError()));
  if (X509_cmp_current_time(X509_get0_notAfter(certificate)) < 0)
    tls->warnings_.append(
        QStringLiteral("the TLS certificate %1 EXPIRED on %2: clients that check it refuse "
                       "to connect; replace it")
            .arg(certificateFile, timeText(X509_get0_notAfter(certificate))));
  if (X509_cmp_current_time(X509_get0_notBefore(certificate)) > 0)
    tls->warnings_.append(
        QStringLiteral("the TLS certificate %1 is not valid before %2: clients that check it "
                       "refuse to connect until then")
            .arg(certificateFile, timeText(X509_get0_notBefore(certificate))));
  return tls;
}

ServerTls::~ServerTls() {
  SSL_CTX_free(context_);
}

TlsSession::TlsSession(const ServerTls& tls)
    : ssl_(SSL_new(tls.context())), in_(BIO_new(BIO_s_mem())), out_(BIO_new(BIO_s_mem())) {
  // An empty memory BIO means "no data yet", not end of stream.
  BIO_set_mem_eof_return(in_, -1);
  BIO_set_mem_eof_return(out_, -1);
  SSL_set_bio(ssl_, in_, out_);  // the session owns both from here
  SSL_set_accept_state(ssl_);
}

TlsSession::~TlsSession() {
  SSL_free(ssl_);
}

bool TlsSession::handshakeDone() const {
  return SSL_is_init_finished(ssl_);
}

bool TlsSession::failed(int result, const char* what) {
  const int error = SSL_get_error(ssl_, result);
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    ERR_clear_error();
    return false;
  }
  if (error == SSL_ERROR_ZERO_RETURN) {
    peerClosed_ = true;
    return false;
  }
  error_ = QStringLiteral("%1: %2").arg(QLatin1String(what), lastSslError());
  return true;
}

void TlsSession::drain(QByteArray& toClient) {
  char* data = nullptr;
  const long pending = BIO_get_mem_data(out_, &data);
  if (pending <= 0) return;
  toClient.append(data, pending);
  (void)BIO_reset(out_);
  out_ = releaseIfLarge(out_, false);
}

bio_st* TlsSession::releaseIfLarge(bio_st* bio, bool reading) {
  // A memory BIO keeps the room of the most it ever held (a handshake, a long reply): an
  // empty one that grew is replaced by a new one, so that an idle connection holds none.
  BUF_MEM* memory = nullptr;
  BIO_get_mem_ptr(bio, &memory);
  if (!memory || memory->max <= kKeptBioBytes) return bio;
  BIO* fresh = BIO_new(BIO_s_mem());
  if (!fresh) return bio;
  BIO_set_mem_eof_return(fresh, -1);
  // The session owns its BIOs and frees the one replaced.
  if (reading)
    SSL_set0_rbio(ssl_, fresh);
  else
    SSL_set0_wbio(ssl_, fresh);
  return fresh;
}

bool TlsSession::receive(QByteArrayView fromClient, QByteArray& plain, QByteArray& toClient) {
  if (!fromClient.isEmpty() && BIO_write(in_, fromClient.data(), int(fromClient.size())) <= 0) {
    error_ = QStringLiteral("out of memory");
    return false;
  }
  char buffer[kChunk];
  bool ok = true;
  while (!peerClosed_) {
    const int n = SSL_read(ssl_, buffer, sizeof buffer);
    if (n > 0) {
      plain.append(buffer, n);
      continue;
    }
    ok = !failed(n, handshakeDone() ? "TLS failed" : "TLS handshake failed");
    break;
  }
  drain(toClient);
  // Read and written buffers go back once nothing is left in them.
  if (BIO_ctrl_pending(in_) == 0) {
    (void)BIO_reset(in_);
    in_ = releaseIfLarge(in_, true);
  }
  return ok;
}

bool TlsSession::send(QByteArrayView plain, QByteArray& toClient) {
  while (!plain.isEmpty()) {
    const int n = SSL_write(ssl_, plain.data(), int(std::min<qsizetype>(plain.size(), kChunk)));
    if (n <= 0) {
      if (failed(n, "TLS failed")) return false;
      break;
    }
    plain = plain.sliced(n);
  }
  drain(toClient);
  return true;
}

void TlsSession::close(QByteArray& toClient) {
  if (handshakeDone()) SSL_shutdown(ssl_);
  ERR_clear_error();
  drain(toClient);
}

}  // namespace appserver
