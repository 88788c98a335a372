#include "LocalAppServer.h"

#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include "appserver/net/RpcServer.h"
#include "appserver/rdm/RdmParametroGestao.h"
#include "appserver/storage/ConnectionProvider.h"
#include "appserver/storage/DemoData.h"
#include "appserver/storage/Schema.h"

using namespace appserver;

LocalAppServer::LocalAppServer()
    : connectionName_(QStringLiteral("local-app-server-") + QUuid::createUuid().toString()) {
  connections_ = std::make_unique<storage::ConnectionProvider>(
      storage::DatabaseLocation::parse(DatabasePath()));
  {
    storage::ThreadConnectionScope scope(*connections_);
    const QSqlDatabase db = connections_->connectionForThisThread();
    storage::migrateSchema(db, connections_->dialect());
    storage::fillDemoData(db, connections_->dialect());
  }
  ServerRegistry registry;
  registry.add(rdm::kParametroGestaoServerName, rdm::parametroGestaoFactory(*connections_));
  RpcServerOptions options;
  options.workerThreads = 2;
  server_ = std::make_unique<RpcServer>(registry, options,
                                        rdm::parametroGestaoWorkerHooks(*connections_));
  server_->start();

  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
  db.setDatabaseName(DatabasePath());
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
  if (!db.open()) ADD_FAILURE() << "test connection: " << db.lastError().text().toStdString();
}

LocalAppServer::~LocalAppServer() {
  Stop();
  { QSqlDatabase::database(connectionName_, false).close(); }
  QSqlDatabase::removeDatabase(connectionName_);
}

quint16 LocalAppServer::Port() const { return server_ ? server_->serverPort() : 0; }

QString LocalAppServer::DatabasePath() const { return dir_.filePath(QStringLiteral("hox00400.db")); }

void LocalAppServer::Stop() {
  if (server_) server_->stop();
}

QSqlDatabase LocalAppServer::TestConnection() const {
  return QSqlDatabase::database(connectionName_, false);
}

void LocalAppServer::Exec(const QString& sql, const QVariantList& values) {
  QSqlQuery query(TestConnection());
  query.prepare(sql);
  for (const QVariant& value : values) query.addBindValue(value);
  if (!query.exec()) ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
}

QVariant LocalAppServer::Scalar(const QString& sql, const QVariantList& values) {
  QSqlQuery query(TestConnection());
  query.prepare(sql);
  for (const QVariant& value : values) query.addBindValue(value);
  if (!query.exec()) {
    ADD_FAILURE() << sql.toStdString() << ": " << query.lastError().text().toStdString();
    return {};
  }
  return query.next() ? query.value(0) : QVariant();
}

QVariant LocalAppServer::StoredParam(const QString& company, const QString& column) {
  // Column names cannot be bound; the tests name them, and only known ones are allowed.
  static const QStringList known = {
      QStringLiteral("CDTIPOFORN"),      QStringLiteral("CDPICTBEM"),
      QStringLiteral("VRMINDEPBEM"),     QStringLiteral("IDTPCALCDEPREC"),
      QStringLiteral("NRDIAAQUIBEM"),    QStringLiteral("IDAGRUPCONTATIV"),
      QStringLiteral("IDUSAPTRBAIX"),    QStringLiteral("IDAGRUPAITEM"),
      QStringLiteral("CDEMPRESA")};
  if (!known.contains(column)) {
    ADD_FAILURE() << "unknown column " << column.toStdString();
    return {};
  }
  return Scalar(QStringLiteral("SELECT %1 FROM PARAMEMPRESA WHERE CDEMPRESA = ?").arg(column),
                {company});
}
