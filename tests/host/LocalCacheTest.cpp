// The host's local cache: a refresh re-reads the named tables over the host's connection and
// says so on the status bar; names outside the known tables, and failed reads, raise and leave
// every copy as it was.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "hal/Dbgeral.h"
#include "host/HostServices.h"
#include "host/LocalCache.h"
#include "host/MainWindow.h"
#include "host/ModuleLoader.h"
#include "vcl/SysUtils.h"

namespace {

using host::LocalCache;

// The tables that the parameter module keeps in the cache.
const QStringList kKnownTables{"EMPRESA", "PARAMEMPRESA", "TIPOFORN", "CLASSIFBEM"};

// Two connections work on one SQLite file: "writer" changes the tables as another program would,
// and the data module's connection is the one the cache reads through. A test changes a table by
// the first and then looks at the cache's rows, so old values there mean that no refresh took the
// change in.
class LocalCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    path_ = dir_.filePath("hox.db");
    {
      // The inner block ends this handle before the tests run. The connection itself stays
      // registered under the name "writer", which is how write() finds it again, and
      // removeDatabase() in TearDown needs that no handle to it is still alive.
      QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "writer");
      db.setDatabaseName(path_);
      ASSERT_TRUE(db.open());
    }
    // CLASSIFBEM is a known table that this database lacks: reading it fails.
    write("CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, NMEMPRESA VARCHAR(40))");
    write("CREATE TABLE PARAMEMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, CDPICTBEM VARCHAR(20))");
    write("CREATE TABLE TIPOFORN (CDTIPOFORN VARCHAR(3) PRIMARY KEY, NMTIPOFORN VARCHAR(40))");
    write("INSERT INTO EMPRESA VALUES ('01', 'Matriz')");
    write("INSERT INTO PARAMEMPRESA VALUES ('01', '99.99')");
    // The cache is built on this module's connection, so the module is created first here and
    // freed last in TearDown.
    dataModule_ = new TdtmDBGeral(nullptr, path_);
    cache_ = std::make_unique<LocalCache>(dataModule_->DbConnection(), kKnownTables);
  }

  void TearDown() override {
    cache_.reset();
    // Null when SetUp stopped at an earlier assertion, since GoogleTest still runs TearDown then.
    if (dataModule_) dataModule_->Free();
    QSqlDatabase::removeDatabase("writer");
  }

  // A failed statement marks the test as failed, but the assertion returns only from this function
  // and the caller goes on. The query object ends with each call, so no open statement keeps the
  // file locked against the cache's connection.
  static void write(const char* sql) {
    QSqlQuery query(QSqlDatabase::database("writer"));
    ASSERT_TRUE(query.exec(sql)) << sql;
  }

  // Turns the cached rows into "company=mask" texts: the row ('01', '99.99') becomes "01=99.99".
  // It asks the cache and not the database, so it shows what the last successful refresh left.
  QStringList masks() const {
    QStringList result;
    for (const QSqlRecord& row : cache_->rows("PARAMEMPRESA"))
      result << row.value("CDEMPRESA").toString() + "=" + row.value("CDPICTBEM").toString();
    return result;
  }

  QTemporaryDir dir_;
  QString path_;
  TdtmDBGeral* dataModule_ = nullptr;
  std::unique_ptr<LocalCache> cache_;
};

TEST_F(LocalCacheTest, RefreshReadsTheTableAgain) {
  // Building the cache reads nothing; a table is held only once a refresh has named it.
  EXPECT_FALSE(cache_->holds("PARAMEMPRESA"));
  EXPECT_EQ(cache_->refresh({QString("PARAMEMPRESA")}), QStringList{"PARAMEMPRESA"});
  EXPECT_EQ(masks(), QStringList{"01=99.99"});

  // One changed row and one new row, so that the second refresh has to show both an update and an
  // insert.
  write("UPDATE PARAMEMPRESA SET CDPICTBEM = '9.999' WHERE CDEMPRESA = '01'");
  write("INSERT INTO EMPRESA VALUES ('02', 'Filial')");
  write("INSERT INTO PARAMEMPRESA VALUES ('02', '99')");
  EXPECT_EQ(masks(), QStringList{"01=99.99"});  // a copy until refreshed

  // Letter case of the name does not matter; the known spelling is reported.
  EXPECT_EQ(cache_->refresh({QString("paramempresa")}), QStringList{"PARAMEMPRESA"});
  EXPECT_EQ(masks(), (QStringList{"01=9.999", "02=99"}));
  EXPECT_FALSE(cache_->holds("EMPRESA"));  // only what was asked for
}

// The new column comes first in the rebuilt table. A refresh that went by the old column positions
// would give 'S' as the company code, so the values must be matched to the columns as they are at
// that moment.
TEST_F(LocalCacheTest, TableRebuiltWithOtherColumnsIsReadAsItIsNow) {
  cache_->refresh({QString("PARAMEMPRESA")});
  // Another program (a server's migration, say) rebuilds the table while the host runs.
  write("DROP TABLE PARAMEMPRESA");
  write("CREATE TABLE PARAMEMPRESA (IDNOVA VARCHAR(1), CDEMPRESA VARCHAR(2) PRIMARY KEY, "
        "CDPICTBEM VARCHAR(20))");
  write("INSERT INTO PARAMEMPRESA VALUES ('S', '01', '999')");
  cache_->refresh({QString("PARAMEMPRESA")});
  EXPECT_EQ(masks(), QStringList{"01=999"});
  EXPECT_EQ(cache_->rows("PARAMEMPRESA").value(0).value("IDNOVA").toString(), "S");
}

TEST_F(LocalCacheTest, RefusedRequestsChangeNoCopy) {
  cache_->refresh({QString("PARAMEMPRESA")});
  // From here the table is empty while the copy still has its row. If a refused request replaced
  // the copy after all, masks() would come back empty instead of "01=99.99".
  write("DELETE FROM PARAMEMPRESA");
  struct Case {
    // In the cases with two tables the good one stands first, so a refresh that stored each table
    // as soon as it was read would be caught.
    const char* name;
    QVariantList tables;
    const char* expected;
  };
  const Case cases[] = {
      {"unknown table", {QString("USUARIO")}, "\"USUARIO\" não faz parte do cache local"},
      {"SQL in the name", {QString("EMPRESA; DROP TABLE EMPRESA")}, "não faz parte do cache"},
      {"one unknown among known", {QString("PARAMEMPRESA"), QString("XPTO")}, "\"XPTO\""},
      {"not a text", {QVariant(42)}, "nome de tabela"},
      {"a known table the database lacks",
       {QString("PARAMEMPRESA"), QString("CLASSIFBEM")},
       "a tabela CLASSIFBEM não pôde ser lida"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      cache_->refresh(c.tables);
      ADD_FAILURE() << "refreshed";
    } catch (const Exception& refused) {
      EXPECT_TRUE(refused.Message().contains(QString::fromUtf8(c.expected))) << refused.what();
    }
    EXPECT_EQ(masks(), QStringList{"01=99.99"});
  }
  // Counted over the writer's connection: EMPRESA still exists with its one row from SetUp, so the
  // DROP TABLE given as part of a name was not executed.
  QSqlQuery query(QSqlDatabase::database("writer"));
  ASSERT_TRUE(query.exec("SELECT COUNT(*) FROM EMPRESA"));
  ASSERT_TRUE(query.next());
  EXPECT_EQ(query.value(0).toInt(), 1);
}

TEST_F(LocalCacheTest, HostServiceRefreshShowsWhatWasRefreshed) {
  host::HostSettings settings;
  host::ModuleLoader loader(dir_.path(), nullptr, {});
  host::MainWindow window({}, QString());
  host::HostServices services(settings, *cache_, loader,
                              [&window](const QString& text) { window.showStatus(text); });

  // The user reads what happened, not which tables.
  services.AtualizaLocalCache({QString("PARAMEMPRESA")});
  EXPECT_EQ(window.statusText(), "Dados locais atualizados.");
  // Cleared so that the same text, seen again below, can only come from the second call.
  window.showStatus(QString());
  services.AtualizaLocalCache({QString("EMPRESA"), QString("TIPOFORN")});
  EXPECT_EQ(window.statusText(), "Dados locais atualizados.");

  window.showStatus(QString());
  EXPECT_THROW(services.AtualizaLocalCache({QString("NOPE")}), Exception);
  EXPECT_EQ(window.statusText(), "");
}

TEST_F(LocalCacheTest, ConnectionClosedUnderTheCacheIsOpenedAgain) {
  // The cache works on this same connection and has to reopen it by itself. The last check asks
  // the data module, which must see its connection open again too.
  dataModule_->DbConnection().close();
  EXPECT_EQ(cache_->refresh({QString("PARAMEMPRESA")}), QStringList{"PARAMEMPRESA"});
  EXPECT_EQ(masks(), QStringList{"01=99.99"});
  EXPECT_TRUE(dataModule_->adcGeral->Connected());
}

}  // namespace
