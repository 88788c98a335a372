// The host on the desks' read-only PostgreSQL role of docs/operations.md ("PostgreSQL for a
// site"): SELECT on the four tables the host reads and on their change record, nothing else.
// It loads a company from the database and saves it through the application server, which has a
// role that owns the tables; the desk role itself can neither write nor read the users.

#include <QSqlError>
#include <QSqlQuery>

#include "ScreenTest.h"
#include "appserver/net/RpcServer.h"
#include "appserver/parts/PartSetup.h"
#include "appserver/parts/ServerPartCatalog.h"
#include "db/ConnectionProvider.h"
#include "db/DatabaseError.h"
#include "support/ThrowawayPostgres.h"

namespace {

// The desks' rights, as the operations guide gives them.
const QStringList kDeskGrants = {
    QStringLiteral("CREATE ROLE hox_desk LOGIN"),
    QStringLiteral("GRANT USAGE ON SCHEMA hox TO hox_desk"),
    QStringLiteral("GRANT SELECT ON hox.empresa, hox.paramempresa, hox.tipoforn, hox.classifbem, "
                   "hox.cachetabela, hox.cachealteracao TO hox_desk"),
};

class DeskRoleTest : public ScreenTest {
 public:
  void SetUp() override {
    if (!postgres_.ready()) GTEST_SKIP() << postgres_.why().toStdString();
    const QString serverUrl = postgres_.url() + QStringLiteral("?schema=hox");
    connections_ =
        std::make_unique<hoxdb::ConnectionProvider>(hoxdb::DatabaseLocation::parse(serverUrl));
    {
      hoxdb::ThreadConnectionScope scope(*connections_);
      hoxdb::Connection& db = connections_->connectionForThisThread();
      const QList<appserver::ServerPart> parts = appserver::registeredServerParts();
      appserver::migrateSchema(db, parts);
      appserver::fillDemoData(db, parts);
      for (const QString& statement : kDeskGrants) db.execDirect(statement);
    }
    appserver::RpcServerOptions options;
    options.workerThreads = 2;
    server_ = std::make_unique<appserver::RpcServer>(
        appserver::serverObjectRegistry(appserver::registeredServerParts(), *connections_), options,
        appserver::databaseWorkerHooks(*connections_));
    server_->start();
    deskUrl_ = QString(postgres_.url())
                   .replace(QStringLiteral("://hox@"), QStringLiteral("://hox_desk@")) +
               QStringLiteral("?schema=hox");
    host.UseServer(server_->serverPort(), deskUrl_);
    ScreenTest::SetUp();
  }
  void TearDown() override {
    host.Close();
    if (server_) server_->stop();
  }

  // A statement on a connection of the desk role; empty when it ran, else the error.
  QString RunAsDesk(const QString& sql) {
    hoxdb::Connection desk(hoxdb::DatabaseLocation::parse(deskUrl_), QStringLiteral("desk-probe"),
                           hoxdb::Connection::Missing::Refuse);
    try {
      desk.execDirect(sql);
      return {};
    } catch (const hoxdb::DatabaseError& refused) {
      return QString::fromUtf8(refused.what());
    }
  }

  QVariant StoredOnServer(const QString& sql) {
    hoxdb::ThreadConnectionScope scope(*connections_);
    hoxdb::Rows rows = connections_->connectionForThisThread().exec(sql);
    return rows.next() ? rows.value(0) : QVariant();
  }

  ThrowawayPostgres postgres_;
  std::unique_ptr<hoxdb::ConnectionProvider> connections_;
  std::unique_ptr<appserver::RpcServer> server_;
  QString deskUrl_;
};

TEST_F(DeskRoleTest, TheHostLoadsAndSavesACompanyOnTheReadOnlyRole) {
  LoadCompany(QStringLiteral("02"));
  EXPECT_EQ(screen->edtEmpresa->Text(), QStringLiteral("Filial Comércio e Serviços S.A."));
  Retype(screen->dbeVRMINDEPBEM, QStringLiteral("4321,5"));
  Confirm();
  EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
  EXPECT_TRUE(host.reported.isEmpty()) << host.reported.join(';').toStdString();
  EXPECT_DOUBLE_EQ(
      StoredOnServer(QStringLiteral("SELECT VRMINDEPBEM FROM PARAMEMPRESA WHERE CDEMPRESA = '02'"))
          .toDouble(),
      4321.5);
  LoadCompany(QStringLiteral("02"));
  EXPECT_EQ(screen->dbeVRMINDEPBEM->Text(), QStringLiteral("4321,5"));

  // The role reads what the host reads, and nothing else.
  EXPECT_EQ(RunAsDesk(QStringLiteral("SELECT COUNT(*) FROM CLASSIFBEM")), QString());
  for (const QString& refused :
       {QStringLiteral("SELECT NMUSUARIO FROM USUARIO"),
        QStringLiteral("SELECT COUNT(*) FROM PARAMEMPRESAHIST"),
        QStringLiteral("UPDATE PARAMEMPRESA SET VRMINDEPBEM = 1"),
        QStringLiteral("DELETE FROM EMPRESA"), QStringLiteral("CREATE TABLE hox.x (a INTEGER)")})
    EXPECT_TRUE(RunAsDesk(refused).contains(QStringLiteral("permission denied")))
        << refused.toStdString() << ": " << RunAsDesk(refused).toStdString();
}

}  // namespace
