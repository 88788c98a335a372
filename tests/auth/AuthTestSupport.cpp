#include "AuthTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "appserver/auth/GrantStore.h"
#include "appserver/auth/UserStore.h"
#include "appserver/auth/RightsGate.h"
#include "appserver/net/ServerTls.h"
#include "appserver/parts/PartSetup.h"
#include "appserver/parts/ServerPartCatalog.h"

namespace hoxtest {

void prepareDemoDatabase(const QString& location, const QString& user, const QByteArray& password,
                         std::optional<appserver::Right> grantEverywhere) {
  hoxdb::ConnectionProvider provider(hoxdb::DatabaseLocation::parse(location));
  hoxdb::ThreadConnectionScope scope(provider);
  hoxdb::Connection& connection = provider.connectionForThisThread();
  // The tables come first because the demo data, the user and the grant are written into them.
  appserver::migrateSchema(connection, appserver::registeredServerParts());
  appserver::fillDemoData(connection, appserver::registeredServerParts());
  appserver::auth::UserStore(connection).add(user, password);
  // Tests whether a right was given, not which one. The user has to exist before the grant.
  if (grantEverywhere) appserver::auth::GrantStore(connection).grant(user, "*", *grantEverywhere);
}

namespace {

// Runs in `folder`, so the arguments can use bare file names. A missing openssl also ends here,
// because the wait fails for a process that did not start. ADD_FAILURE is used since an ASSERT
// cannot leave a function that returns a value.
bool runOpenssl(const QString& folder, const QStringList& arguments) {
  QProcess openssl;
  openssl.setWorkingDirectory(folder);
  openssl.start(QStringLiteral("openssl"), arguments);
  if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
    ADD_FAILURE() << "openssl " << arguments.join(' ').toStdString() << ": "
                  << openssl.readAllStandardError().toStdString();
    return false;
  }
  return true;
}

bool makeAuthority(const QString& folder, const QString& name, const QString& subject) {
  // "-nodes" leaves the key unencrypted, so nothing asks for a passphrase. The critical CA:TRUE
  // marks the certificate as one that may sign others.
  return runOpenssl(folder, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                             "-keyout", name + ".key", "-out", name + ".pem", "-subj", subject,
                             "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                             "keyUsage=critical,keyCertSign,cRLSign"});
}

}  // namespace

TestCertificates::TestCertificates() {
  const QString folder = dir_.path();
  // Clients check the host name against subjectAltName, and signing a request does not carry
  // extensions over by default, so they are handed over in a file.
  QFile extensions(dir_.filePath("server.ext"));
  if (!extensions.open(QIODevice::WriteOnly) ||
      extensions.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
                       "extendedKeyUsage=serverAuth\n") < 0) {
    ADD_FAILURE() << "cannot write " << extensions.fileName().toStdString();
    return;
  }
  // Flushes the file before openssl, a separate process, reads it.
  extensions.close();
  // The signing step needs the files of the earlier ones, and && stops at the first failure with
  // ok_ false.
  ok_ = makeAuthority(folder, "ca", "/CN=Test site authority") &&
        makeAuthority(folder, "other-ca", "/CN=Unrelated authority") &&
        runOpenssl(folder, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                            "server.csr", "-subj", "/CN=localhost"}) &&
        runOpenssl(folder, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey",
                            "ca.key", "-CAcreateserial", "-days", "2", "-out", "server.pem",
                            "-extfile", "server.ext"});
}

AuthTestServer::AuthTestServer(const QString& location, const AuthServerSetup& setup)
    : connections_(hoxdb::DatabaseLocation::parse(location)) {
  const appserver::ServerRegistry registry = appserver::serverObjectRegistry(
      appserver::registeredServerParts(), connections_,
      setup.loginRequired ? appserver::auth::rightsGate() : appserver::MethodGate{});
  appserver::RpcServerOptions options;
  options.workerThreads = 2;
  options.idleTimeoutMs = setup.idleTimeoutMs;
  options.loginTimeoutMs = setup.loginTimeoutMs;
  options.handshakeTimeoutMs = setup.handshakeTimeoutMs;
  options.maxConnectionsPerAddress = setup.maxConnectionsPerAddress;
  options.login = std::make_shared<appserver::auth::Authenticator>(
      connections_, setup.loginRequired, setup.throttle, setup.checks);
  options.rights = std::make_shared<appserver::auth::StoredRights>(connections_);
  if (setup.tls)
    options.tls =
        appserver::ServerTls::fromFiles(setup.tls->certificateFile(), setup.tls->keyFile());
  server_ = std::make_unique<appserver::RpcServer>(registry, options,
                                                   appserver::databaseWorkerHooks(connections_));
  server_->start();
}

AuthTestServer::~AuthTestServer() {
  // Stopped before the members go, because its workers use connections_.
  server_->stop();
}

}  // namespace hoxtest
