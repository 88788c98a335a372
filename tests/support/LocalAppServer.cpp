/*
 * Runs the real RPC server inside the test process, on a database file filled with demo data, and
 * records the calls its objects receive. Each registered object is wrapped in a RecordingModule
 * that reports to RecordCall and then forwards the call. Tests look at the call log, or read the
 * table through a second connection that bypasses the server. Settings such as login and idle
 * timeout take effect through a stop and a new StartServer on the same port.
 */
#include "LocalAppServer.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "appserver/auth/Authenticator.h"
#include "appserver/auth/GrantStore.h"
#include "appserver/auth/RightsGate.h"
#include "appserver/auth/UserStore.h"
#include "appserver/net/RpcServer.h"
#include "appserver/parts/PartSetup.h"
#include "appserver/parts/ServerPartCatalog.h"
#include "db/ConnectionProvider.h"

using namespace appserver;

namespace {

// A real server object behind a recorder of the calls it receives.
class RecordingModule : public RemoteDataModule {
 public:
  RecordingModule(std::unique_ptr<RemoteDataModule> inner,
                  std::function<void(const QString&, const QVariantList&)> record)
      : inner_(std::move(inner)), record_(std::move(record)) {}

  // Records before forwarding, so a call that then fails is in the log too, and the test's
  // callback runs before the real method does.
  wire::JsonText call(const QString& method, const QJsonArray& params) override {
    record_(method, params.toVariantList());
    return inner_->call(method, params);
  }
  void attachSession(const SessionIdentity& identity) override { inner_->attachSession(identity); }

 private:
  std::unique_ptr<RemoteDataModule> inner_;
  std::function<void(const QString&, const QVariantList&)> record_;
};

}  // namespace

// The UUID keeps the connection name unique: Qt holds connections in one table for the whole
// process, and a second server with the same name would replace the first one's.
LocalAppServer::LocalAppServer()
    : connectionName_(QStringLiteral("local-app-server-") + QUuid::createUuid().toString()) {
  connections_ =
      std::make_unique<hoxdb::ConnectionProvider>(hoxdb::DatabaseLocation::parse(DatabasePath()));
  {
    // Schema and demo data are written in a block that ends before the server starts, so its first
    // call already finds the tables.
    hoxdb::ThreadConnectionScope scope(*connections_);
    hoxdb::Connection& db = connections_->connectionForThisThread();
    const QList<ServerPart> parts = registeredServerParts();
    migrateSchema(db, parts);
    fillDemoData(db, parts);
  }
  // Port 0 lets the system choose a free port; StartServer then stores the real one for restarts.
  StartServer(0);

  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
  db.setDatabaseName(DatabasePath());
  // Waits up to five seconds for a lock held by the server's own connections, where SQLite would
  // otherwise report a busy database at once.
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
  if (!db.open()) ADD_FAILURE() << "test connection: " << db.lastError().text().toStdString();
}

LocalAppServer::~LocalAppServer() {
  Stop();
  { QSqlDatabase::database(connectionName_, false).close(); }
  // The QSqlDatabase handle above lives in its own block because Qt requires that no handle to a
  // connection is left when it is removed.
  QSqlDatabase::removeDatabase(connectionName_);
}

void LocalAppServer::StartServer(quint16 port) {
  // Without login an empty gate is passed in place of the rights gate.
  const ServerRegistry served = serverObjectRegistry(
      registeredServerParts(), *connections_, loginRequired_ ? auth::rightsGate() : MethodGate{});
  ServerRegistry registry;
  for (const QString& name : served.names()) {
    RemoteDataModuleFactory realFactory = *served.find(name);
    // The factory is captured by value because the lambda outlives this loop. Each object created
    // gets a recorder of its own, and they all write to the same log.
    registry.add(name, [this, realFactory] {
      return std::make_unique<RecordingModule>(
          realFactory(), [this](const QString& method, const QVariantList& arguments) {
            RecordCall(method, arguments);
          });
    });
  }
  RpcServerOptions options;
  options.workerThreads = 2;
  options.port = port;
  // Zero or less keeps the default of RpcServerOptions.
  if (idleTimeoutMs_ > 0) options.idleTimeoutMs = idleTimeoutMs_;
  if (loginRequired_) {
    options.login = std::make_shared<auth::Authenticator>(*connections_, true);
    options.rights = std::make_shared<auth::StoredRights>(*connections_);
  }
  // Destroys the old server before building the new one, so that the two never exist together when
  // the same port is used again.
  server_.reset();
  server_ = std::make_unique<RpcServer>(registry, options, databaseWorkerHooks(*connections_));
  server_->start();
  port_ = server_->serverPort();
}

// Uses the stored port, so clients find the server where it was; does nothing while it runs.
void LocalAppServer::Start() {
  if (!server_ || !server_->isRunning()) StartServer(port_);
}

void LocalAppServer::SetIdleTimeout(int ms) {
  idleTimeoutMs_ = ms;
  Stop();
  StartServer(port_);
}

void LocalAppServer::RequireLogin(const QList<User>& users) {
  {
    // The accounts and grants are stored before the server restarts with login on, so they exist
    // by the time it accepts a login.
    hoxdb::ThreadConnectionScope scope(*connections_);
    hoxdb::Connection& db = connections_->connectionForThisThread();
    for (const User& user : users) {
      auth::UserStore(db).add(user.name, user.password.toUtf8());
      for (const Grant& grant : user.grants)
        auth::GrantStore(db).grant(user.name, grant.company, grant.right);
    }
  }
  // Must be set before StartServer, which reads it to choose the gate and the login options.
  loginRequired_ = true;
  Stop();
  StartServer(port_);
}

int LocalAppServer::ConnectionCount() const {
  return server_ && server_->isRunning() ? server_->connectionCount() : 0;
}

quint16 LocalAppServer::Port() const {
  return port_;
}

QString LocalAppServer::DatabasePath() const {
  return dir_.filePath(QStringLiteral("hox00400.db"));
}

void LocalAppServer::Stop() {
  if (server_) server_->stop();
}

QSqlDatabase LocalAppServer::TestConnection() const {
  // False means that the connection is returned as it is, without an attempt to open it.
  return QSqlDatabase::database(connectionName_, false);
}

void LocalAppServer::Exec(const QString& sql, const QVariantList& values) {
  QSqlQuery query(TestConnection());
  query.prepare(sql);
  // Values fill the question marks in the order of the list.
  for (const QVariant& value : values) query.addBindValue(value);
  if (!query.exec())
    ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
}

QVariant LocalAppServer::Scalar(const QString& sql, const QVariantList& values) {
  QSqlQuery query(TestConnection());
  query.prepare(sql);
  for (const QVariant& value : values) query.addBindValue(value);
  if (!query.exec()) {
    ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
    return {};
  }
  // No row gives an invalid QVariant and a NULL column a null one; toString makes "" of both.
  return query.next() ? query.value(0) : QVariant();
}

QVariant LocalAppServer::StoredParam(const QString& company, const QString& column) {
  // Column names cannot be bound; the tests name them, and only known ones are allowed.
  static const QStringList known = {
      QStringLiteral("CDTIPOFORN"),   QStringLiteral("CDPICTBEM"),
      QStringLiteral("VRMINDEPBEM"),  QStringLiteral("IDTPCALCDEPREC"),
      QStringLiteral("NRDIAAQUIBEM"), QStringLiteral("IDAGRUPCONTATIV"),
      QStringLiteral("IDUSAPTRBAIX"), QStringLiteral("IDAGRUPAITEM"),
      QStringLiteral("CDEMPRESA")};
  if (!known.contains(column)) {
    ADD_FAILURE() << "unknown column " << column.toStdString();
    return {};
  }
  // Only the column name, already checked against the list, goes into the SQL text; the company is
  // bound as a value.
  return Scalar(QStringLiteral("SELECT %1 FROM PARAMEMPRESA WHERE CDEMPRESA = ?").arg(column),
                {company});
}

void LocalAppServer::RecordCall(const QString& method, const QVariantList& arguments) {
  std::function<void(const QString&)> onCall;
  {
    const std::lock_guard<std::mutex> lock(callsMutex_);
    calls_.append({method, arguments});
    // The callback is copied under the lock but run after it is released. It may therefore call
    // Calls or ClearCalls, which lock the same non-recursive mutex, or block without holding up
    // other threads that record.
    onCall = onCall_;
  }
  if (onCall) onCall(method);
}

// A call that has already copied the previous callback may still run it after this returns.
void LocalAppServer::SetOnCall(std::function<void(const QString& method)> onCall) {
  const std::lock_guard<std::mutex> lock(callsMutex_);
  onCall_ = std::move(onCall);
}

// Returns a copy, so the caller can go through it while server threads add more calls.
QList<LocalAppServer::Call> LocalAppServer::Calls() const {
  const std::lock_guard<std::mutex> lock(callsMutex_);
  return calls_;
}

QStringList LocalAppServer::CalledMethods() const {
  QStringList methods;
  for (const Call& call : Calls()) methods.append(call.method);
  return methods;
}

// Empties the log only; the callback stays set.
void LocalAppServer::ClearCalls() {
  const std::lock_guard<std::mutex> lock(callsMutex_);
  calls_.clear();
}
