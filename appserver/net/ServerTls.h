#pragma once
// The server's TLS settings from its certificate and key files (PEM): TLS 1.2 or later, no
// client certificates asked for.

#include <QSslConfiguration>
#include <QString>

namespace appserver {

// Reads the certificate (with any chain after it) and its unencrypted private key. Throws
// std::runtime_error with a one-line reason when TLS is not available or a file cannot be
// used.
QSslConfiguration serverTlsConfiguration(const QString& certificateFile, const QString& keyFile);

}  // namespace appserver
