// The host's data module: one connection named by its three connection components, on SQLite
// and (when a server is given) PostgreSQL; locations that are refused.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "Dbgeral.h"
#include "SysUtils.h"

namespace {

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
  auto* dataModule = new TdtmDBGeral(nullptr, path);
  EXPECT_EQ(dtmDBGeral, dataModule);
  EXPECT_EQ(dataModule->Name(), "dtmDBGeral");
  EXPECT_EQ(dataModule->FindComponent("adcGeral"), dataModule->adcGeral);
  EXPECT_EQ(dataModule->FindComponent("dtbGeral"), dataModule->dtbGeral);
  EXPECT_EQ(dataModule->FindComponent("ibtGeral"), dataModule->ibtGeral);
  EXPECT_EQ(dataModule->adcGeral->ConnectionName(), dataModule->ConnectionName());
  EXPECT_EQ(dataModule->dtbGeral->ConnectionName(), dataModule->ConnectionName());
  EXPECT_EQ(dataModule->ibtGeral->ConnectionName(), dataModule->ConnectionName());
  EXPECT_EQ(dataModule->ibtGeral->DefaultDatabase(), dataModule->dtbGeral);
  ASSERT_TRUE(dataModule->adcGeral->Connected());

  QSqlQuery query(dataModule->ibtGeral->Database());
  ASSERT_TRUE(query.exec("SELECT NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = '01'"));
  ASSERT_TRUE(query.next());
  EXPECT_EQ(query.value(0).toString(), "Matriz");
  // Referential integrity holds on this connection too.
  EXPECT_FALSE(query.exec("INSERT INTO PARAMEMPRESA VALUES ('99')"));
  query = QSqlQuery();

  const QString name = dataModule->ConnectionName();
  dataModule->Free();
  EXPECT_EQ(dtmDBGeral, nullptr);
  EXPECT_FALSE(QSqlDatabase::contains(name));
}

TEST_F(DbgeralTest, EachDataModuleHasItsOwnConnection) {
  const QString path = createSqliteFile(dir_.filePath("hox.db"));
  TdtmDBGeral first(nullptr, path);
  {
    TdtmDBGeral second(nullptr, path);
    EXPECT_NE(first.ConnectionName(), second.ConnectionName());
    EXPECT_EQ(dtmDBGeral, &second);
  }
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
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(dtmDBGeral, nullptr);
}

TEST_F(DbgeralTest, UnreachablePostgresIsAClearFailure) {
  if (!QSqlDatabase::isDriverAvailable("QPSQL")) GTEST_SKIP() << "QtSql's QPSQL driver missing";
  // Port 1 on loopback: nothing listens there.
  try {
    TdtmDBGeral dataModule(nullptr, "postgresql://hox@127.0.0.1:1/hox");
    ADD_FAILURE() << "opened";
  } catch (const Exception& refused) {
    EXPECT_TRUE(
        refused.Message().startsWith("Não foi possível abrir o banco de dados hox@127.0.0.1:1/hox"))
        << refused.what();
  }
}

TEST_F(DbgeralTest, OpensPostgres) {
  const QString url = qEnvironmentVariable("HOX_TEST_PG_URL");
  if (url.isEmpty())
    GTEST_SKIP() << "HOX_TEST_PG_URL is not set (scripts/start-test-postgres prints one)";
  TdtmDBGeral dataModule(nullptr, url);
  ASSERT_TRUE(dataModule.adcGeral->Connected());
  QSqlQuery query(dataModule.adcGeral->Database());
  ASSERT_TRUE(query.exec("SELECT 41 + 1"));
  ASSERT_TRUE(query.next());
  EXPECT_EQ(query.value(0).toInt(), 42);
}

TEST(DatabaseLocationTest, ReadsFilesAndPostgresUrls) {
  struct Case {
    const char* text;
    const char* driver;
    const char* file;
    const char* user;
    const char* host;
    int port;
    const char* database;
    const char* schema;
    const char* display;
  };
  const Case cases[] = {
      {"./hox00400.db", "QSQLITE", "./hox00400.db", "", "", 5432, "", "", "./hox00400.db"},
      {" /var/lib/hox/hox.db ", "QSQLITE", "/var/lib/hox/hox.db", "", "", 5432, "", "",
       "/var/lib/hox/hox.db"},
      {"postgresql://hox@127.0.0.1:55432/hox_test", "QPSQL", "", "hox", "127.0.0.1", 55432,
       "hox_test", "", "hox@127.0.0.1:55432/hox_test"},
      {"postgres://db.local/ativos", "QPSQL", "", "", "db.local", 5432, "ativos", "",
       "db.local:5432/ativos"},
      {"postgresql://hox@127.0.0.1/hox?schema=filial_01", "QPSQL", "", "hox", "127.0.0.1", 5432,
       "hox", "filial_01", "hox@127.0.0.1:5432/hox?schema=filial_01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TDatabaseLocation location = ParseDatabaseLocation(c.text);
    EXPECT_EQ(location.Driver, c.driver);
    EXPECT_EQ(location.FileName, c.file);
    EXPECT_EQ(location.UserName, c.user);
    EXPECT_EQ(location.HostName, c.host);
    EXPECT_EQ(location.Port, c.port);
    EXPECT_EQ(location.DatabaseName, c.database);
    EXPECT_EQ(location.SchemaName, c.schema);
    EXPECT_EQ(location.DisplayText(), c.display);
  }
}

TEST(DatabaseLocationTest, RefusesWhatItCannotUseWithoutRepeatingSecrets) {
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"", "Nenhum banco de dados"},
      {"   ", "Nenhum banco de dados"},
      {"mysql://hox@127.0.0.1/hox", "\"mysql\" não é suportado"},
      {"postgresql://hox:s3cr3t@127.0.0.1/hox", "HOX_DB_PASSWORD"},
      {"postgresql://hox@127.0.0.1", "nome do banco"},
      {"postgresql://hox@127.0.0.1/a/b", "nome do banco"},
      {"postgresql:///hox", "servidor"},
      {"postgresql://hox@127.0.0.1/hox?sslmode=disable", "schema=nome"},
      {"postgresql://hox@127.0.0.1/hox?schema=x;drop", "schema=nome"},
      {"postgresql://hox@127.0.0.1/hox?schema=Upper", "schema=nome"},
      {"postgresql://hox@127.0.0.1:port/hox", "inválido"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseDatabaseLocation(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& refused) {
      EXPECT_TRUE(refused.Message().contains(QString::fromUtf8(c.expected))) << refused.what();
      EXPECT_FALSE(refused.Message().contains("s3cr3t")) << refused.what();
    }
  }
}

}  // namespace
