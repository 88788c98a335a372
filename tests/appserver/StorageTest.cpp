// Storage on both engines: schema creation and migration, the references the database
// enforces, the write transaction guard, demo data.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <thread>

#include "EngineFixture.h"
#include "appserver/parts/PartSetup.h"
#include "appserver/parts/ServerPartCatalog.h"
#include "appserver/storage/Schema.h"
#include "db/WriteTransaction.h"

namespace hoxtest {
namespace {

using namespace appserver::storage;
using namespace hoxdb;

class StorageTest : public EngineTest {
 protected:
  int count(const QString& table) {
    // Table names here are the test's own constants.
    return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
  }
  bool fails(const QString& sql, const QVariantList& values,
             bool (SqlDialect::*kind)(const QSqlError&) const) {
    try {
      db().exec(sql, values);
    } catch (const DatabaseError& error) {
      const bool matches = (provider().dialect().*kind)(error.sqlError());
      EXPECT_TRUE(matches) << error.what();
      return matches;
    }
    ADD_FAILURE() << "accepted: " << sql.toStdString();
    return false;
  }
  // The schemas of the parts linked into the test (the screen's only).
  static QList<SchemaPart> schemas() {
    QList<SchemaPart> list;
    for (const appserver::ServerPart& part : appserver::registeredServerParts())
      list.append({part.name, part.schema});
    return list;
  }
  static qsizetype moduleIndex() {
    const QList<SchemaPart> list = schemas();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [](const SchemaPart& part) { return part.name == "HOX00400"; });
    return it - list.begin();
  }
  SchemaMigration migrate() { return migrateSchema(db(), schemas()); }
  // The tables as a server of the former layout made them up to `version`: the steps of every
  // part that the version had, in the order of that layout, and the one version number.
  void createFormerSchema(int version) {
    QList<SchemaStep> steps = serverSchemaPart().steps;
    for (const SchemaPart& part : schemas()) steps += part.steps;
    std::stable_sort(steps.begin(), steps.end(), [](const SchemaStep& a, const SchemaStep& b) {
      return a.formerVersion < b.formerVersion;
    });
    for (const SchemaStep& step : steps)
      if (step.formerVersion > 0 && step.formerVersion <= version)
        for (const QString& statement : step.statements) exec(statement);
    exec("CREATE TABLE SCHEMAVERSION (VERSION INTEGER NOT NULL)");
    exec("INSERT INTO SCHEMAVERSION (VERSION) VALUES (?)", {version});
  }
  void dropAllTables() {
    for (const char* table :
         {"SCHEMAPART", "SCHEMAVERSION", "DIREITOUSUARIO", "USUARIO", "CACHEALTERACAO",
          "CACHETABELA", "PARAMEMPRESAHIST", "CLASSIFBEM", "PARAMEMPRESA", "TIPOFORN", "EMPRESA"})
      exec(QStringLiteral("DROP TABLE IF EXISTS ") + table);
  }
};

TEST_P(StorageTest, CreatesTheLatestSchemaOnAnEmptyDatabase) {
  EXPECT_EQ(schemaVersion(db()), 0);
  EXPECT_EQ(migrate().foundVersion, 0);
  EXPECT_EQ(schemaVersion(db()), kLatestSchemaVersion);
  for (const char* table :
       {"EMPRESA", "TIPOFORN", "PARAMEMPRESA", "CLASSIFBEM", "USUARIO", "DIREITOUSUARIO"})
    EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
  EXPECT_EQ(partVersion(db(), "appserver"), 2);
  EXPECT_EQ(partVersion(db(), "HOX00400"), 4);
  // A second start finds the schema up to date and changes nothing.
  const SchemaMigration again = migrate();
  EXPECT_EQ(again.foundVersion, kLatestSchemaVersion);
  for (const PartMigration& part : again.parts)
    EXPECT_EQ(part.from, part.to) << part.name.toStdString();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM SCHEMAVERSION").toInt(), 1);
}

TEST_P(StorageTest, MigratesAnOlderPartAndKeepsItsRows) {
  QList<SchemaPart> older = schemas();
  older[moduleIndex()].steps.resize(1);
  ASSERT_EQ(migrateSchema(db(), older).foundVersion, 0);
  ASSERT_EQ(partVersion(db(), "HOX00400"), 1);
  exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Antiga')");
  exec(
      "INSERT INTO PARAMEMPRESA (CDEMPRESA, CDPICTBEM, IDTPCALCDEPREC) VALUES ('01', 'a.99', '2')");
  EXPECT_THROW(db().exec("SELECT COUNT(*) FROM CLASSIFBEM"), DatabaseError);

  const SchemaMigration migration = migrate();
  EXPECT_EQ(migration.foundVersion, kLatestSchemaVersion);
  EXPECT_EQ(migration.parts.at(moduleIndex() + 1).from, 1);
  EXPECT_EQ(migration.parts.at(moduleIndex() + 1).to, 4);
  EXPECT_EQ(partVersion(db(), "HOX00400"), 4);
  EXPECT_EQ(scalar("SELECT CDPICTBEM FROM PARAMEMPRESA WHERE CDEMPRESA = '01'").toString(), "a.99");
  exec(
      "INSERT INTO CLASSIFBEM (CDEMPRESA, CDCLASSIFBEM, NMCLASSIFBEM, CDPICTBEM)"
      " VALUES ('01', 'a.01', 'Prédios', 'a.99')");
  EXPECT_EQ(count("CLASSIFBEM"), 1);
}

// A database that a server of the former layout left at each of its versions: one number for
// every table, no versions per part.
TEST_P(StorageTest, ConvertsEachVersionOfTheFormerLayoutAndKeepsItsRows) {
  for (int former = 1; former <= kLastFormerSchemaVersion; ++former) {
    SCOPED_TRACE(former);
    createFormerSchema(former);
    exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Antiga')");

    const SchemaMigration migration = migrate();
    EXPECT_EQ(migration.foundVersion, former);
    EXPECT_EQ(schemaVersion(db()), kLatestSchemaVersion);
    ASSERT_EQ(migration.parts.size(), 2);
    EXPECT_EQ(migration.parts.at(0).name, "appserver");
    EXPECT_EQ(migration.parts.at(0).from, former >= 4 ? 1 : 0);
    EXPECT_EQ(migration.parts.at(1).name, "HOX00400");
    EXPECT_EQ(migration.parts.at(1).from, std::min(former, 3));
    // The users' grants came after the former layout: every conversion adds them.
    EXPECT_EQ(partVersion(db(), "appserver"), 2);
    EXPECT_EQ(partVersion(db(), "HOX00400"), 4);
    EXPECT_EQ(scalar("SELECT NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = '01'").toString(), "Antiga");
    for (const char* table : {"CLASSIFBEM", "PARAMEMPRESAHIST", "USUARIO", "DIREITOUSUARIO"})
      EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
    // Converted once: the next start finds versions per part.
    EXPECT_EQ(migrate().foundVersion, kLatestSchemaVersion);
    dropAllTables();
  }
}

TEST_P(StorageTest, RefusesASchemaNewerThanTheServer) {
  createSchema(false);
  exec("UPDATE SCHEMAVERSION SET VERSION = 99");
  EXPECT_THROW(migrate(), DatabaseError);
  // The refusal must leave the stored number alone. Writing the server's own lower version over it
  // would make a newer database look like an older one.
  EXPECT_EQ(schemaVersion(db()), 99);
}

TEST_P(StorageTest, RefusesAPartNewerThanTheServer) {
  createSchema(false);
  // Here the overall version is acceptable and a single part is ahead, so the check has to be made
  // for each part and not just on the overall number.
  exec("UPDATE SCHEMAPART SET VERSION = 9 WHERE PARTNAME = 'HOX00400'");
  EXPECT_THROW(migrate(), DatabaseError);
  EXPECT_EQ(partVersion(db(), "HOX00400"), 9);
}

TEST_P(StorageTest, LeavesThePartsOfOtherServersAsTheyAre) {
  QList<SchemaPart> more = schemas();
  // Stands for a part that another server on the same database has installed. The `migrate()`
  // below runs with a list that doesn't contain it, and must neither fail nor touch its version or
  // its rows.
  more.append({"HOX99999", {{{"CREATE TABLE OUTRAPARTE (CDOUTRA VARCHAR(2) NOT NULL)"}, 0}}});
  migrateSchema(db(), more);
  exec("INSERT INTO OUTRAPARTE (CDOUTRA) VALUES ('01')");
  EXPECT_NO_THROW(migrate());
  EXPECT_EQ(partVersion(db(), "HOX99999"), 1);
  EXPECT_EQ(count("OUTRAPARTE"), 1);
}

TEST_P(StorageTest, RefusesTwoPartsOfOneName) {
  QList<SchemaPart> twice = schemas();
  twice.append(twice.at(moduleIndex()));
  EXPECT_THROW(migrateSchema(db(), twice), DatabaseError);
  // Version 0 afterwards shows that the duplicate name left no half-built schema behind.
  EXPECT_EQ(schemaVersion(db()), 0);
}

TEST_P(StorageTest, DatabaseEnforcesKeysAndReferences) {
  createSchema(true);
  // No transaction is open in this test. On PostgreSQL a failed statement blocks the rest of its
  // transaction, so sharing one would make the later checks fail for the wrong reason.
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
  // An empty error, meaning nothing went wrong, must not be classified as a violation.
  EXPECT_FALSE(dialect.isUniqueViolation(QSqlError()));
  EXPECT_EQ(scalar("SELECT CDTIPOFORN FROM PARAMEMPRESA WHERE CDEMPRESA = '01'").toString(), "001");
}

TEST_P(StorageTest, TransactionRollsBackUnlessCommitted) {
  createSchema(false);
  {
    // The block ends without `commit()`, so the guard's destructor has to undo the insert.
    WriteTransaction transaction(db());
    exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Descartada')");
  }
  EXPECT_EQ(count("EMPRESA"), 0);
  try {
    WriteTransaction transaction(db());
    exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Descartada')");
    // Repeats the key '01' and raises, so `commit()` is never reached and the guard is destroyed
    // while the exception passes through. The count of 0 below shows that the valid first insert
    // was undone too.
    db().exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Repetida')");
    transaction.commit();
    ADD_FAILURE() << "the duplicate key was accepted";
  } catch (const DatabaseError&) {
  }
  EXPECT_EQ(count("EMPRESA"), 0);
  {
    WriteTransaction transaction(db());
    exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Gravada')");
    transaction.commit();
  }
  EXPECT_EQ(count("EMPRESA"), 1);
}

TEST_P(StorageTest, DemoDataIsIdempotentAndKeepsChangedRows) {
  createSchema(true);
  // A changed row tells the two possible mistakes apart: inserting the demo rows again would alter
  // the counts, while overwriting them would bring the old name back.
  exec("UPDATE EMPRESA SET NMEMPRESA = 'Renomeada' WHERE CDEMPRESA = '01'");
  const int companies = count("EMPRESA");
  const int parameters = count("PARAMEMPRESA");
  const int classifications = count("CLASSIFBEM");
  // Without these checks the comparisons below would also hold if no demo data had been loaded at
  // all, as 0 equals 0.
  EXPECT_GT(companies, 0);
  EXPECT_GT(parameters, 0);
  EXPECT_GT(classifications, 0);
  appserver::fillDemoData(db(), appserver::registeredServerParts());
  EXPECT_EQ(count("EMPRESA"), companies);
  EXPECT_EQ(count("PARAMEMPRESA"), parameters);
  EXPECT_EQ(count("CLASSIFBEM"), classifications);
  EXPECT_EQ(scalar("SELECT NMEMPRESA FROM EMPRESA WHERE CDEMPRESA = '01'").toString(), "Renomeada");
}

TEST_P(StorageTest, EachThreadGetsItsOwnConnection) {
  createSchema(true);
  QString otherName;
  // Starts at -1, which no count can give, so a query that never delivered a row can't be mistaken
  // for an empty table.
  int otherCount = -1;
  bool closedAfterScope = false;
  // The thread only fills the variables above, and they are compared after `join()`, so no further
  // synchronisation is needed.
  std::thread other([&] {
    {
      ThreadConnectionScope scope(provider());
      Connection& otherDb = provider().connectionForThisThread();
      otherName = otherDb.name();
      // The query lives in the inner block and is destroyed before `scope`, so its result is
      // released before the connection closes.
      hoxdb::Rows query = otherDb.exec("SELECT COUNT(*) FROM EMPRESA");
      otherCount = query.next() ? query.value(0).toInt() : -1;
    }
    try {
      // The scope has ended, so this thread has no connection any more. The call must raise and
      // not quietly open a new one that nobody would close.
      provider().connectionForThisThread();
    } catch (const hoxdb::DatabaseError&) {
      closedAfterScope = true;
    }
  });
  other.join();
  EXPECT_NE(otherName, db().name());
  EXPECT_EQ(otherCount, count("EMPRESA"));
  EXPECT_TRUE(closedAfterScope);
}

TEST(StorageSqliteTest, OpensInWalModeWithForeignKeys) {
  // Uses a real file because an in-memory SQLite database can't be in WAL mode. The folder is
  // declared first, so it is removed only after the scope and the provider are gone.
  QTemporaryDir dir;
  ConnectionProvider provider(DatabaseLocation::parse(dir.filePath("wal.db")));
  ThreadConnectionScope scope(provider);
  Connection& db = provider.connectionForThisThread();
  Rows mode = db.exec("PRAGMA journal_mode");
  ASSERT_TRUE(mode.next());
  EXPECT_EQ(mode.value(0).toString(), "wal");
  // SQLite keeps this setting per connection and normally leaves it off, so it has to be switched
  // on for every connection that is opened; the file doesn't remember it.
  Rows keys = db.exec("PRAGMA foreign_keys");
  ASSERT_TRUE(keys.next());
  EXPECT_EQ(keys.value(0).toInt(), 1);
}

TEST(StorageOpenTest, UnopenableDatabasesRaiseWithoutThePassword) {
  // SQLite can create a missing file but not a missing folder, so opening this path fails.
  ConnectionProvider sqlite(DatabaseLocation::parse("/nonexistent-folder/sub/hox.db"));
  EXPECT_THROW(sqlite.openForThisThread(), DatabaseError);
  // After the failed open the thread must still count as having no connection.
  EXPECT_THROW(sqlite.connectionForThisThread(), DatabaseError);

  // Port 1 on loopback: nothing listens there.
  qputenv("HOX_DB_PASSWORD", "s3cret");
  ConnectionProvider postgres(DatabaseLocation::parse("postgresql://hox@127.0.0.1:1/hox_test"));
  try {
    postgres.openForThisThread();
    ADD_FAILURE() << "opened a database where none listens";
  } catch (const DatabaseError& error) {
    EXPECT_EQ(QString::fromUtf8(error.what()).indexOf("s3cret"), -1) << error.what();
  }
  // The variable belongs to the whole process, so it is removed to keep it from reaching tests
  // that run later.
  qunsetenv("HOX_DB_PASSWORD");
}

// Applies to the StorageTest cases only. The two plain tests above choose their own locations and
// run once each.
INSTANTIATE_TEST_SUITE_P(Engines, StorageTest, testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

}  // namespace
}  // namespace hoxtest
