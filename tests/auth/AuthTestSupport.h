#pragma once
// What the login and TLS tests share: a test authority and a server certificate made at test
// time with the openssl command, and a real RPC server over the parameter module with login
// (and optionally TLS) on a loopback port, over one engine's database.

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "appserver/auth/Authenticator.h"
#include "appserver/net/CompanyRights.h"
#include "appserver/net/RpcServer.h"
#include "db/ConnectionProvider.h"

namespace hoxtest {

// A certificate authority and a server certificate it signed for the name "localhost" only.
class TestCertificates {
 public:
  TestCertificates();  // fails the test when openssl cannot make them
  bool ok() const { return ok_; }
  QString caFile() const { return dir_.filePath("ca.pem"); }
  QString certificateFile() const { return dir_.filePath("server.pem"); }
  QString keyFile() const { return dir_.filePath("server.key"); }
  // Another authority, which signed nothing of the server's.
  QString otherCaFile() const { return dir_.filePath("other-ca.pem"); }

 private:
  QTemporaryDir dir_;
  bool ok_ = false;
};

// Makes the database at `location` with the modules' tables and demo data and one user;
// `grantEverywhere` set gives that user the right on every company.
void prepareDemoDatabase(const QString& location, const QString& user, const QByteArray& password,
                         std::optional<appserver::Right> grantEverywhere = std::nullopt);

struct AuthServerSetup {
  bool loginRequired = true;
  const TestCertificates* tls = nullptr;  // set: the server speaks TLS with its certificate
  appserver::auth::ThrottlePolicy throttle{};
  int idleTimeoutMs = 5 * 60 * 1000;  // the server closes connections silent this long
  int loginTimeoutMs = 10 * 1000;
  int handshakeTimeoutMs = 10 * 1000;
  int maxConnectionsPerAddress = 0;  // 0: no limit
  appserver::auth::CheckCapacity checks{};
};

// The parameter module on 127.0.0.1 at an ephemeral port, with its own connections to
// `location` (whose schema the caller made).
class AuthTestServer {
 public:
  AuthTestServer(const QString& location, const AuthServerSetup& setup);
  ~AuthTestServer();
  quint16 port() const { return server_->serverPort(); }
  int connectionCount() const { return server_->connectionCount(); }

 private:
  hoxdb::ConnectionProvider connections_;
  std::unique_ptr<appserver::RpcServer> server_;
};

}  // namespace hoxtest
