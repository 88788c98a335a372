// The host's data module: one connection named by its three connection components, on SQLite
// and (when a server is given) PostgreSQL; its company check works again after PostgreSQL
// restarts.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "hal/Adoibquery.h"
#include "hal/Dbgeral.h"
#include "support/ThrowawayPostgres.h"
#include "vcl/SysUtils.h"

namespace {

// The tests seed a small EMPRESA table, open a TdtmDBGeral on it and check its connection
// components and the global dtmDBGeral. The module connects in its constructor and throws when it
// cannot, so the refusal tests wrap its declaration in a try block. createSqliteFile seeds through
// a connection of its own, whose objects must be out of scope before removeDatabase is called. The
// PostgreSQL tests use a URL from the environment or a throwaway server, and skip when there is
// none.
QString createSqliteFile(const QString& path) {
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
    db.setDatabaseName(path);
    EXPECT_TRUE(db.open());
    QSqlQuery query(db);
    EXPECT_TRUE(
        query.exec("CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, "
                   "NMEMPRESA VARCHAR(40) NOT NULL)"));
    EXPECT_TRUE(
        query.exec("CREATE TABLE PARAMEMPRESA (CDEMPRESA VARCHAR(2) NOT NULL "
                   "REFERENCES EMPRESA (CDEMPRESA))"));
    EXPECT_TRUE(query.exec("INSERT INTO EMPRESA VALUES ('01', 'Matriz')"));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("setup"));
  return path;
}

class DbgeralTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QTemporaryDir dir_;
};

TEST_F(DbgeralTest, OpensSqliteAndNamesOneConnectionThreeWays) {
  const QString path = createSqliteFile(dir_.filePath("hox.db"));
  // Made with new so that the test can call Free itself and see the global pointer return to null.
  auto* dataModule = new TdtmDBGeral(nullptr, path);
  EXPECT_EQ(dtmDBGeral, dataModule);
  EXPECT_EQ(dataModule->Name(), "dtmDBGeral");
  EXPECT_EQ(dataModule->FindComponent("adcGeral"), dataModule->adcGeral);
  EXPECT_EQ(dataModule->FindComponent("dtbGeral"), dataModule->dtbGeral);
  EXPECT_EQ(dataModule->FindComponent("ibtGeral"), dataModule->ibtGeral);
  // All three components carry the same connection name, so work done through one of them is seen
  // by the others.
  EXPECT_EQ(dataModule->adcGeral->ConnectionName(), dataModule->ConnectionName());
  EXPECT_EQ(dataModule->dtbGeral->ConnectionName(), dataModule->ConnectionName());
  EXPECT_EQ(dataModule->ibtGeral->ConnectionName(), dataModule->ConnectionName());
  EXPECT_EQ(dataModule->ibtGeral->DefaultDatabase(), dataModule->dtbGeral);
  ASSERT_TRUE(dataModule->adcGeral->Connected());

  hoxdb::Connection& connection = dataModule->ibtGeral->DbConnection();
  {
    // The rows live in a block of their own, so the result is released before the next statement
    // uses the connection.
    hoxdb::Rows rows =
        connection.exec(QStringLiteral("SELECT NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = '01'"));
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toString(), "Matriz");
  }
  // Referential integrity holds on this connection too.
  EXPECT_THROW(connection.exec(QStringLiteral("INSERT INTO PARAMEMPRESA VALUES ('99')")),
               hoxdb::DatabaseError);

  dataModule->Free();
  EXPECT_EQ(dtmDBGeral, nullptr);
}

TEST_F(DbgeralTest, EachDataModuleHasItsOwnConnection) {
  const QString path = createSqliteFile(dir_.filePath("hox.db"));
  TdtmDBGeral first(nullptr, path);
  {
    TdtmDBGeral second(nullptr, path);
    EXPECT_NE(first.ConnectionName(), second.ConnectionName());
    // The global points to the module made last.
    EXPECT_EQ(dtmDBGeral, &second);
  }
  // The second module is gone by now. Had both shared a connection name, closing it would have
  // closed this one too.
  EXPECT_TRUE(first.adcGeral->Connected());
}

TEST_F(DbgeralTest, MissingSqliteFileIsRefusedAndNotCreated) {
  const QString path = dir_.filePath("absent.db");
  try {
    TdtmDBGeral dataModule(nullptr, path);
    ADD_FAILURE() << "opened";
  } catch (const Exception& refused) {
    EXPECT_TRUE(refused.Message().contains("não foi encontrado")) << refused.what();
    EXPECT_TRUE(refused.Message().contains(path)) << refused.what();
  }
  // SQLite by default creates a missing file when it opens one, so the refusal must not leave an
  // empty database behind.
  EXPECT_FALSE(QFileInfo::exists(path));
  // A constructor that throws must not leave the global pointing to an object that was never
  // finished.
  EXPECT_EQ(dtmDBGeral, nullptr);
}

TEST_F(DbgeralTest, UnreachablePostgresIsAClearFailure) {
  // Port 1 on loopback: nothing listens there.
  try {
    TdtmDBGeral dataModule(nullptr, "postgresql://hox@127.0.0.1:1/hox");
    ADD_FAILURE() << "opened";
  } catch (const Exception& refused) {
    // The message has to name the location, so the user can tell which database was meant.
    EXPECT_TRUE(refused.Message().startsWith(
        "Não foi possível abrir o banco de dados postgresql://hox@127.0.0.1:1/hox"))
        << refused.what();
  }
}

TEST_F(DbgeralTest, OpensPostgres) {
  const QString url = qEnvironmentVariable("HOX_TEST_PG_URL");
  if (url.isEmpty())
    GTEST_SKIP() << "HOX_TEST_PG_URL is not set (scripts/start-test-postgres prints one)";
  TdtmDBGeral dataModule(nullptr, url);
  ASSERT_TRUE(dataModule.adcGeral->Connected());
  hoxdb::Rows rows = dataModule.adcGeral->DbConnection().exec(QStringLiteral("SELECT 41 + 1"));
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.value(0).toInt(), 42);
}

// The company check that the screen makes over the data module's connection.
bool CompanyExists(TdtmDBGeral& dataModule, const QString& code) {
  // The query is given all three components, as they name one connection. The answer is whether a
  // row came back; when the database is away Open throws, and the restart test relies on that.
  TADOIBQuery query(nullptr);
  query.SetSQL({QStringLiteral("SELECT CDEMPRESA, NMEMPRESA FROM EMPRESA"),
                QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA")});
  query.SetADOConnection(dataModule.adcGeral);
  query.SetDataBase(dataModule.dtbGeral);
  query.SetTransaction(dataModule.ibtGeral);
  query.ParamByName(QStringLiteral("P_CDEMPRESA"))->SetValue(code);
  query.Open();
  return !query.IsEmpty();
}

TEST(DbgeralRestartTest, CompanyCheckWorksAgainOncePostgresIsBack) {
  ThrowawayPostgres postgres;
  if (!postgres.ready()) GTEST_SKIP() << postgres.why().toStdString();
  {
    // The setup connection closes at the end of this block, before the server is stopped, so only
    // the data module's connection lives through the restart.
    hoxdb::Connection setup(hoxdb::DatabaseLocation::parse(postgres.url()), "host-restart-setup");
    setup.execDirect(
        "CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, NMEMPRESA VARCHAR(40))");
    setup.execDirect("INSERT INTO EMPRESA VALUES ('01', 'Matriz')");
  }
  TdtmDBGeral dataModule(nullptr, postgres.url());
  ASSERT_TRUE(CompanyExists(dataModule, "01"));

  ASSERT_TRUE(postgres.stop()) << postgres.why().toStdString();
  try {
    // The result is dropped because only the exception matters; the next line runs only if the
    // call returned.
    CompanyExists(dataModule, "01");
    ADD_FAILURE() << "read while the database was away";
  } catch (const EDatabaseError& error) {
    EXPECT_TRUE(error.Message().startsWith("Erro ao consultar o banco de dados: ")) << error.what();
    // The user reads a Portuguese sentence; libpq's and the driver's English stay in the log.
    for (const char* english : {"connection", "server", "QPSQL"})
      EXPECT_FALSE(error.Message().contains(english, Qt::CaseInsensitive)) << error.what();
  }
  ASSERT_TRUE(postgres.start()) << postgres.why().toStdString();

  // The same data module is used as before the stop, so its own connection has to recover without
  // being built again.
  EXPECT_TRUE(CompanyExists(dataModule, "01"));
  // Code 02 was never inserted, so a false here shows that the query looks at the data again.
  EXPECT_FALSE(CompanyExists(dataModule, "02"));
}

}  // namespace
