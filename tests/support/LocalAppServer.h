#pragma once
// A real application server for client-side tests: the remote data module of the parameter
// screen on 127.0.0.1 at an ephemeral port, over a fresh SQLite database with the demo data,
// running on its own worker threads inside the test process. The test reads and writes the
// same database through its own connection to set up cases and to check what was stored.

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>
#include <memory>

namespace appserver {
class RpcServer;
namespace storage {
class ConnectionProvider;
}
}  // namespace appserver

class LocalAppServer {
 public:
  LocalAppServer();
  ~LocalAppServer();

  quint16 Port() const;
  // The database file, for the host's data module (company queries, cache).
  QString DatabasePath() const;
  // Stops the server: connects are then refused on its port.
  void Stop();

  // Runs one statement with bound values on the test's own connection; fails the test on
  // an error.
  void Exec(const QString& sql, const QVariantList& values = {});
  // The first column of the first row of a query with bound values (null when no row).
  QVariant Scalar(const QString& sql, const QVariantList& values = {});
  // One stored column of a company's parameter record (null when it has none).
  QVariant StoredParam(const QString& company, const QString& column);

 private:
  QSqlDatabase TestConnection() const;

  QTemporaryDir dir_;
  QString connectionName_;
  std::unique_ptr<appserver::storage::ConnectionProvider> connections_;
  std::unique_ptr<appserver::RpcServer> server_;
};
