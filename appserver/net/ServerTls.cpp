/*
 * Builds the server's TLS settings from a PEM certificate file and a PEM key file, throwing
 * std::runtime_error with a readable reason at the first step that fails.
 */
#include "appserver/net/ServerTls.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <stdexcept>

namespace appserver {

namespace {

[[noreturn]] void fail(const QString& reason) {
  throw std::runtime_error(reason.toStdString());
}

QByteArray readFile(const QString& path, const char* what) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    fail(QStringLiteral("cannot read the TLS %1 %2: %3")
             .arg(QLatin1String(what), path, file.errorString()));
  return file.readAll();
}

}  // namespace

QSslConfiguration serverTlsConfiguration(const QString& certificateFile, const QString& keyFile) {
  if (!QSslSocket::supportsSsl())
    fail(QStringLiteral("TLS is not available: Qt found no TLS backend (%1)")
             .arg(QSslSocket::activeBackend()));
  const QList<QSslCertificate> chain =
      QSslCertificate::fromData(readFile(certificateFile, "certificate"), QSsl::Pem);
  if (chain.isEmpty() || chain.first().isNull())
    fail(QStringLiteral("the TLS certificate %1 holds no PEM certificate").arg(certificateFile));
  const QByteArray keyText = readFile(keyFile, "key");
  QSslKey key;
  // QSslKey must be told the algorithm and is null when the text does not fit it, so each is tried
  // in turn: an EC key fails as RSA and is taken on the second pass.
  for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
    key = QSslKey(keyText, algorithm, QSsl::Pem, QSsl::PrivateKey);
    if (!key.isNull()) break;
  }
  // A key protected by a passphrase ends here too, since none is supplied.
  if (key.isNull())
    fail(QStringLiteral("the TLS key %1 holds no unencrypted PEM private key").arg(keyFile));

  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setProtocol(QSsl::TlsV1_2OrLater);
  // Qt expects the server's own certificate first, so the file must list it before any
  // intermediates.
  configuration.setLocalCertificateChain(chain);
  configuration.setPrivateKey(key);
  // Clients are not asked for a certificate.
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  return configuration;
}

}  // namespace appserver
