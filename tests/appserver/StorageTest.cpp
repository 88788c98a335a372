// Storage on both engines: schema creation and migration, the references the database
// enforces, the write transaction guard, demo data; and reading database locations.

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTemporaryDir>
#include <thread>

#include "EngineFixture.h"
#include "appserver/storage/DemoData.h"
#include "appserver/storage/Schema.h"
#include "appserver/storage/Sql.h"
#include "appserver/storage/StorageError.h"
#include "appserver/storage/WriteTransaction.h"

namespace hoxtest {
namespace {

using namespace appserver::storage;

class StorageTest : public EngineTest {
 protected:
  int count(const QString& table) {
    // Table names here are the test's own constants.
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
  }
  bool fails(const QString& sql, const QVariantList& values,
             bool (SqlDialect::*kind)(const QSqlError&) const) {
    try {
      execQuery(db(), sql, values);
    } catch (const StorageError& error) {
      const bool matches = (provider().dialect().*kind)(error.sqlError());
      EXPECT_TRUE(matches) << error.what();
      return matches;
    }
    ADD_FAILURE() << "accepted: " << sql.toStdString();
    return false;
  }
};

TEST_P(StorageTest, CreatesTheLatestSchemaOnAnEmptyDatabase) {
  EXPECT_EQ(schemaVersion(db()), 0);
  EXPECT_EQ(migrateSchema(db(), provider().dialect()), 0);
  EXPECT_EQ(schemaVersion(db()), kLatestSchemaVersion);
  for (const char* table : {"EMPRESA", "TIPOFORN", "PARAMEMPRESA", "CLASSIFBEM"})
    EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
  // A second start finds the schema up to date and changes nothing.
  EXPECT_EQ(migrateSchema(db(), provider().dialect()), kLatestSchemaVersion);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM SCHEMAVERSION").toInt(), 1);
}

TEST_P(StorageTest, MigratesAnOlderSchemaAndKeepsItsRows) {
  ASSERT_EQ(migrateSchema(db(), provider().dialect(), 1), 0);
  ASSERT_EQ(schemaVersion(db()), 1);
  exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Antiga')");
  exec(
      "INSERT INTO PARAMEMPRESA (CDEMPRESA, CDPICTBEM, IDTPCALCDEPREC) VALUES ('01', 'a.99', '2')");
  EXPECT_THROW(execQuery(db(), "SELECT COUNT(*) FROM CLASSIFBEM"), StorageError);

  EXPECT_EQ(migrateSchema(db(), provider().dialect()), 1);
  EXPECT_EQ(schemaVersion(db()), kLatestSchemaVersion);
  EXPECT_EQ(scalar("SELECT CDPICTBEM FROM PARAMEMPRESA WHERE CDEMPRESA = '01'").toString(), "a.99");
  exec(
      "INSERT INTO CLASSIFBEM (CDEMPRESA, CDCLASSIFBEM, NMCLASSIFBEM, CDPICTBEM)"
      " VALUES ('01', 'a.01', 'Prédios', 'a.99')");
  EXPECT_EQ(count("CLASSIFBEM"), 1);
}

TEST_P(StorageTest, RefusesASchemaNewerThanTheServer) {
  createSchema(false);
  exec("UPDATE SCHEMAVERSION SET VERSION = 99");
  EXPECT_THROW(migrateSchema(db(), provider().dialect()), StorageError);
  EXPECT_EQ(schemaVersion(db()), 99);
}

TEST_P(StorageTest, DatabaseEnforcesKeysAndReferences) {
  createSchema(true);
  const SqlDialect& dialect = provider().dialect();
  // A parameter record needs its company; a stored supplier type must exist.
  EXPECT_TRUE(fails("INSERT INTO PARAMEMPRESA (CDEMPRESA) VALUES (?)", {"77"},
                    &SqlDialect::isForeignKeyViolation));
  EXPECT_TRUE(fails("UPDATE PARAMEMPRESA SET CDTIPOFORN = ? WHERE CDEMPRESA = '02'", {"999"},
                    &SqlDialect::isForeignKeyViolation));
  // Neither can vanish under a saved record.
  EXPECT_TRUE(fails("DELETE FROM TIPOFORN WHERE CDTIPOFORN = ?", {"001"},
                    &SqlDialect::isForeignKeyViolation));
  EXPECT_TRUE(
      fails("DELETE FROM EMPRESA WHERE CDEMPRESA = ?", {"02"}, &SqlDialect::isForeignKeyViolation));
  EXPECT_TRUE(fails("INSERT INTO PARAMEMPRESA (CDEMPRESA) VALUES (?)", {"01"},
                    &SqlDialect::isUniqueViolation));
  EXPECT_TRUE(fails("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES (?, ?)", {"05", "Repetida"},
                    &SqlDialect::isUniqueViolation));
  EXPECT_FALSE(dialect.isUniqueViolation(QSqlError()));
  EXPECT_EQ(scalar("SELECT CDTIPOFORN FROM PARAMEMPRESA WHERE CDEMPRESA = '01'").toString(), "001");
}

TEST_P(StorageTest, TransactionRollsBackUnlessCommitted) {
  createSchema(false);
  {
    WriteTransaction transaction(db(), provider().dialect());
    exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Descartada')");
  }
  EXPECT_EQ(count("EMPRESA"), 0);
  try {
    WriteTransaction transaction(db(), provider().dialect());
    exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Descartada')");
    execQuery(db(), "INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Repetida')");
    transaction.commit();
    ADD_FAILURE() << "the duplicate key was accepted";
  } catch (const StorageError&) {
  }
  EXPECT_EQ(count("EMPRESA"), 0);
  {
    WriteTransaction transaction(db(), provider().dialect());
    exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Gravada')");
    transaction.commit();
  }
  EXPECT_EQ(count("EMPRESA"), 1);
}

TEST_P(StorageTest, DemoDataIsIdempotentAndKeepsChangedRows) {
  createSchema(true);
  exec("UPDATE EMPRESA SET NMEMPRESA = 'Renomeada' WHERE CDEMPRESA = '01'");
  const int companies = count("EMPRESA");
  const int parameters = count("PARAMEMPRESA");
  const int classifications = count("CLASSIFBEM");
  EXPECT_GT(companies, 0);
  EXPECT_GT(parameters, 0);
  EXPECT_GT(classifications, 0);
  fillDemoData(db(), provider().dialect());
  EXPECT_EQ(count("EMPRESA"), companies);
  EXPECT_EQ(count("PARAMEMPRESA"), parameters);
  EXPECT_EQ(count("CLASSIFBEM"), classifications);
  EXPECT_EQ(scalar("SELECT NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = '01'").toString(), "Renomeada");
}

TEST_P(StorageTest, EachThreadGetsItsOwnConnection) {
  createSchema(true);
  QString otherName;
  int otherCount = -1;
  std::thread other([&] {
    ThreadConnectionScope scope(provider());
    QSqlDatabase otherDb = provider().connectionForThisThread();
    otherName = otherDb.connectionName();
    QSqlQuery query = execQuery(otherDb, "SELECT COUNT(*) FROM EMPRESA");
    otherCount = query.next() ? query.value(0).toInt() : -1;
  });
  other.join();
  EXPECT_NE(otherName, db().connectionName());
  EXPECT_EQ(otherCount, count("EMPRESA"));
  EXPECT_FALSE(QSqlDatabase::contains(otherName));  // closed when the scope ended
}

TEST(StorageSqliteTest, OpensInWalModeWithForeignKeys) {
  QTemporaryDir dir;
  ConnectionProvider provider(DatabaseLocation::parse(dir.filePath("wal.db")));
  ThreadConnectionScope scope(provider);
  QSqlDatabase db = provider.connectionForThisThread();
  QSqlQuery mode = execQuery(db, "PRAGMA journal_mode");
  ASSERT_TRUE(mode.next());
  EXPECT_EQ(mode.value(0).toString(), "wal");
  QSqlQuery keys = execQuery(db, "PRAGMA foreign_keys");
  ASSERT_TRUE(keys.next());
  EXPECT_EQ(keys.value(0).toInt(), 1);
}

TEST(StorageOpenTest, UnopenableDatabasesRaiseWithoutThePassword) {
  ConnectionProvider sqlite(DatabaseLocation::parse("/nonexistent-folder/sub/hox.db"));
  EXPECT_THROW(sqlite.openForThisThread(), StorageError);
  EXPECT_THROW(sqlite.connectionForThisThread(), StorageError);

  // Port 1 on loopback: nothing listens there.
  qputenv("HOX_DB_PASSWORD", "s3cret");
  ConnectionProvider postgres(DatabaseLocation::parse("postgresql://hox@127.0.0.1:1/hox_test"));
  try {
    postgres.openForThisThread();
    ADD_FAILURE() << "opened a database where none listens";
  } catch (const StorageError& error) {
    EXPECT_EQ(QString::fromUtf8(error.what()).indexOf("s3cret"), -1) << error.what();
  }
  qunsetenv("HOX_DB_PASSWORD");
}

TEST(DatabaseLocationTest, RefusesAPasswordInTheUrlWithoutRepeatingIt) {
  try {
    DatabaseLocation::parse("postgresql://hox:s3cret@127.0.0.1/hox_test");
    ADD_FAILURE() << "a password in the URL was taken";
  } catch (const StorageError& error) {
    EXPECT_EQ(QString::fromUtf8(error.what()).indexOf("s3cret"), -1) << error.what();
    EXPECT_NE(QString::fromUtf8(error.what()).indexOf("HOX_DB_PASSWORD"), -1) << error.what();
  }
}

struct LocationCase {
  const char* text;
  Engine engine;
  const char* host;
  int port;
  const char* user;
  const char* database;
  const char* schema;
  const char* display;
};

TEST(DatabaseLocationTest, ReadsPathsAndUrls) {
  const LocationCase cases[] = {
      {"hox00400.db", Engine::Sqlite, "", 5432, "", "", "", "hox00400.db"},
      {"/var/lib/hox/db.sqlite", Engine::Sqlite, "", 5432, "", "", "", "/var/lib/hox/db.sqlite"},
      {"postgresql://hox@127.0.0.1:55432/hox_test", Engine::Postgres, "127.0.0.1", 55432, "hox",
       "hox_test", "", "postgresql://hox@127.0.0.1:55432/hox_test"},
      {"postgres://app@localhost/assets?schema=prod_1", Engine::Postgres, "localhost", 5432, "app",
       "assets", "prod_1", "postgresql://app@localhost:5432/assets?schema=prod_1"},
  };
  for (const LocationCase& c : cases) {
    SCOPED_TRACE(c.text);
    const DatabaseLocation location = DatabaseLocation::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(location.engine, c.engine);
    if (c.engine == Engine::Sqlite) {
      EXPECT_EQ(location.sqlitePath, c.text);
    }
    EXPECT_EQ(location.host, c.host);
    EXPECT_EQ(location.port, c.port);
    EXPECT_EQ(location.user, c.user);
    EXPECT_EQ(location.database, c.database);
    EXPECT_EQ(location.schema, c.schema);
    EXPECT_EQ(location.displayText(), c.display);
  }
}

TEST(DatabaseLocationTest, RefusesMalformedLocations) {
  for (const char* text :
       {"", "postgresql://", "postgresql://hox@127.0.0.1:5432/",
        "postgresql://hox@127.0.0.1/db?schema=X;DROP", "postgresql://hox@127.0.0.1/db?schema=a%20b",
        "postgresql://hox@127.0.0.1/db?sslmode=disable"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(DatabaseLocation::parse(QString::fromUtf8(text)), StorageError);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, StorageTest, testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

}  // namespace
}  // namespace hoxtest
