#pragma once
// A real application server for client-side tests: the server objects of every server part
// linked into the test (the parameter screen's and the fixture module's) on 127.0.0.1 at an
// ephemeral port, over a fresh SQLite database with the demo data, running on its own worker
// threads inside the test process. The test reads and writes the
// same database through its own connection to set up cases and to check what was stored.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <mutex>

#include "appserver/net/CompanyRights.h"

namespace appserver {
class RpcServer;
}
namespace hoxdb {
class ConnectionProvider;
}

class LocalAppServer {
 public:
  LocalAppServer();
  ~LocalAppServer();

  quint16 Port() const;
  // The database file, for the host's data module (company queries, cache).
  QString DatabasePath() const;
  // Stops the server: its connections are closed and connects are then refused on its port.
  void Stop();
  // Starts the stopped server again on the same port, over the same database.
  void Start();
  // Restarts the server with connections closed after `ms` without a request.
  void SetIdleTimeout(int ms);
  // Restarts the server requiring a login, after adding `users` with their grants.
  struct User {
    QString name;
    QString password;
    QList<appserver::Grant> grants;
  };
  void RequireLogin(const QList<User>& users);
  // Connections the server holds open now.
  int ConnectionCount() const;

  // Runs one statement with bound values on the test's own connection; fails the test on
  // an error.
  void Exec(const QString& sql, const QVariantList& values = {});
  // The first column of the first row of a query with bound values (null when no row).
  QVariant Scalar(const QString& sql, const QVariantList& values = {});
  // One stored column of a company's parameter record (null when it has none).
  QVariant StoredParam(const QString& company, const QString& column);

  // The remote calls that reached the server, in order of arrival: the method and its
  // positional arguments as the server received them (a data packet as a QVariantMap).
  struct Call {
    QString method;
    QVariantList arguments;
  };
  QList<Call> Calls() const;
  // The names of the methods called, in order.
  QStringList CalledMethods() const;
  void ClearCalls();
  // Runs `onCall` on the server's worker thread as each call arrives, before it is served
  // (the client is waiting for the answer then); nullptr for none.
  void SetOnCall(std::function<void(const QString& method)> onCall);

 private:
  QSqlDatabase TestConnection() const;
  void RecordCall(const QString& method, const QVariantList& arguments);
  void StartServer(quint16 port);

  QTemporaryDir dir_;
  QString connectionName_;
  std::unique_ptr<hoxdb::ConnectionProvider> connections_;
  std::unique_ptr<appserver::RpcServer> server_;
  quint16 port_ = 0;
  int idleTimeoutMs_ = 0;  // 0: the server's default
  bool loginRequired_ = false;
  mutable std::mutex callsMutex_;
  QList<Call> calls_;
  std::function<void(const QString&)> onCall_;
};
