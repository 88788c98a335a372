// The host's copy of a table that the database tracks in its change record, on each engine:
// after any sequence of saves by this host and by others (through the screen's server part or
// by another program), a refresh leaves the copy equal to the table; a copy never filled is
// read whole.
#include <gtest/gtest.h>

#include <QSqlRecord>
#include <algorithm>

#include "appserver/RdmSupport.h"
#include "db/Connection.h"
#include "host/LocalCache.h"

namespace {

using hoxdb::Engine;
using hoxtest::inserted;
using hoxtest::modified;
using hoxtest::validRecord;

const QStringList kKnownTables{"EMPRESA", "PARAMEMPRESA", "TIPOFORN", "CLASSIFBEM"};

QString rendered(const QSqlRecord& record) {
  QStringList fields;
  for (int i = 0; i < record.count(); ++i)
    fields << record.fieldName(i).toUpper() + "=" +
                  (record.isNull(i) ? QStringLiteral("<null>") : record.value(i).toString());
  return fields.join(QLatin1Char(' '));
}

QStringList rendered(const QList<QSqlRecord>& records) {
  QStringList rows;
  for (const QSqlRecord& record : records) rows << rendered(record);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// A write of another program on the database: the server saving for this host or for another.
struct Write {
  const char* sql;
  QVariantList values;
};

struct Case {
  const char* name;
  bool filledBefore;  // the copy was read once before the writes
  QList<Write> writes;
};

class LocalCacheChangesTest : public hoxtest::RdmTest {
 protected:
  void SetUp() override {
    RdmTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    hostConnection_ = std::make_unique<hoxdb::Connection>(
        hoxdb::DatabaseLocation::parse(locationText()), QStringLiteral("host-cache"),
        hoxdb::Connection::Missing::Refuse);
  }
  void TearDown() override {
    hostConnection_.reset();
    RdmTest::TearDown();
  }

  QStringList stored() {
    QList<QSqlRecord> records;
    hoxdb::Rows rows = db().execOnce(QStringLiteral("SELECT * FROM PARAMEMPRESA"));
    while (rows.next()) records.append(rows.record());
    return rendered(records);
  }

  std::unique_ptr<hoxdb::Connection> hostConnection_;
};

TEST_P(LocalCacheChangesTest, RefreshAfterSavesLeavesTheCopyEqualToTheTable) {
  const QString changedMask = QStringLiteral("999.999");
  const Case cases[] = {
      {"a copy never filled, after a save",
       false,
       {{"UPDATE PARAMEMPRESA SET CDPICTBEM = ? WHERE CDEMPRESA = '01'", {changedMask}}}},
      {"this host's save",
       true,
       {{"UPDATE PARAMEMPRESA SET CDPICTBEM = ?, VRMINDEPBEM = 12.5 WHERE CDEMPRESA = '01'",
         {changedMask}}}},
      {"another host's save, then this host's",
       true,
       {{"UPDATE PARAMEMPRESA SET IDAGRUPCONTATIV = 'S' WHERE CDEMPRESA = '02'", {}},
        {"UPDATE PARAMEMPRESA SET CDPICTBEM = ? WHERE CDEMPRESA = '01'", {changedMask}}}},
      {"a value cleared",
       true,
       {{"UPDATE PARAMEMPRESA SET CDTIPOFORN = NULL WHERE CDEMPRESA = '01'", {}}}},
      {"a new company",
       true,
       {{"INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('98', 'Nova')", {}},
        {"INSERT INTO PARAMEMPRESA (CDEMPRESA, CDPICTBEM) VALUES ('98', ?)", {changedMask}}}},
      {"a record deleted by another program",
       true,
       {{"DELETE FROM PARAMEMPRESA WHERE CDEMPRESA = '02'", {}}}},
      {"deleted and made again",
       true,
       {{"DELETE FROM PARAMEMPRESA WHERE CDEMPRESA = '01'", {}},
        {"INSERT INTO PARAMEMPRESA (CDEMPRESA, CDPICTBEM) VALUES ('01', ?)", {changedMask}}}},
      {"every record at once", true, {{"UPDATE PARAMEMPRESA SET NRDIAAQUIBEM = '15'", {}}}},
  };
  // More records than a refresh reads one by one, so that "every record at once" is many.
  for (int i = 10; i < 60; ++i) {
    exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES (?, 'Filial')", {QString::number(i)});
    exec("INSERT INTO PARAMEMPRESA (CDEMPRESA, CDPICTBEM) VALUES (?, '99')", {QString::number(i)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::LocalCache cache(*hostConnection_, kKnownTables);
    if (c.filledBefore) {
      cache.refresh({QString("PARAMEMPRESA")});
      ASSERT_EQ(rendered(cache.rows("PARAMEMPRESA")), stored());
    }
    for (const Write& write : c.writes) exec(QString::fromLatin1(write.sql), write.values);
    EXPECT_EQ(cache.refresh({QString("PARAMEMPRESA")}), QStringList{"PARAMEMPRESA"});
    EXPECT_EQ(rendered(cache.rows("PARAMEMPRESA")), stored());
    // Nothing changed since: the next refresh keeps it equal too.
    cache.refresh({QString("PARAMEMPRESA")});
    EXPECT_EQ(rendered(cache.rows("PARAMEMPRESA")), stored());
  }
}

TEST_P(LocalCacheChangesTest, SavesThroughTheServerPartAreRead) {
  host::LocalCache cache(*hostConnection_, kKnownTables);
  cache.refresh({QString("PARAMEMPRESA")});
  const auto column = [](const char* name) {
    const QList<wire::FieldDef> fields = hoxtest::screenParamEmpresaFields();
    for (int i = 0; i < fields.size(); ++i)
      if (fields.at(i).name == QLatin1String(name)) return i;
    return -1;
  };
  const int mask = column("CDPICTBEM");
  const int contabeis = column("IDAGRUPCONTATIV");
  // Another host saves company 02, then this host company 01 and a new company.
  const wire::Row other = loadRecord("02");
  wire::Row otherChanged = other;
  otherChanged[mask] = QStringLiteral("9.9");
  ASSERT_TRUE(save({modified(other, otherChanged)}).ok);
  const wire::Row mine = loadRecord("01");
  wire::Row mineChanged = mine;
  // (Company 01's mask is in use by its classifications: its flag changes instead.)
  mineChanged[contabeis] =
      mine[contabeis].toString() == "S" ? QStringLiteral("N") : QStringLiteral("S");
  exec("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('97', 'Nova')");
  for (const wire::Change& change : {modified(mine, mineChanged), inserted(validRecord("97"))}) {
    const wire::ServerResult saved = save({change});
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();
  }
  cache.refresh({QString("PARAMEMPRESA")});
  EXPECT_EQ(rendered(cache.rows("PARAMEMPRESA")), stored());
}

TEST_P(LocalCacheChangesTest, SavesBetweenRefreshesOfOneCopyAreAllRead) {
  host::LocalCache cache(*hostConnection_, kKnownTables);
  cache.refresh({QString("PARAMEMPRESA")});
  const QStringList masks{"9", "99", "9.9", "99.99"};
  for (int round = 0; round < masks.size(); ++round) {
    // Another host saves one record, this host another.
    exec("UPDATE PARAMEMPRESA SET CDPICTBEM = ? WHERE CDEMPRESA = '02'", {masks.at(round)});
    exec("UPDATE PARAMEMPRESA SET CDPICTBEM = ? WHERE CDEMPRESA = '01'",
         {masks.at(masks.size() - 1 - round)});
    cache.refresh({QString("paramempresa")});
    EXPECT_EQ(rendered(cache.rows("PARAMEMPRESA")), stored()) << "round " << round;
  }
}

TEST_P(LocalCacheChangesTest, ARefreshReadsOnlyTheRecordsTheChangeRecordNames) {
  host::LocalCache cache(*hostConnection_, kKnownTables);
  cache.refresh({QString("PARAMEMPRESA")});
  const QStringList before = stored();
  // Record 02 changes, and its entry in the change record is taken away: a refresh that reads
  // only the changed records cannot see it, while record 01's change is read.
  exec("UPDATE PARAMEMPRESA SET CDPICTBEM = '9' WHERE CDEMPRESA = '02'");
  exec("DELETE FROM CACHEALTERACAO WHERE NMTABELA = 'PARAMEMPRESA' AND DSCHAVE = '02'");
  exec("UPDATE PARAMEMPRESA SET CDPICTBEM = '99' WHERE CDEMPRESA = '01'");
  cache.refresh({QString("PARAMEMPRESA")});
  const QStringList copy = rendered(cache.rows("PARAMEMPRESA"));
  ASSERT_EQ(copy.size(), before.size());
  for (int i = 0; i < copy.size(); ++i) {
    SCOPED_TRACE(before.at(i).toStdString());
    if (before.at(i).startsWith("CDEMPRESA=01 "))
      EXPECT_TRUE(copy.at(i).contains("CDPICTBEM=99 "));
    else
      EXPECT_EQ(copy.at(i), before.at(i));
  }
}

TEST_P(LocalCacheChangesTest, ATableWithoutTriggersIsReadWhole) {
  host::LocalCache cache(*hostConnection_, kKnownTables);
  cache.refresh({QString("EMPRESA")});
  exec("UPDATE EMPRESA SET NMEMPRESA = 'Outro nome' WHERE CDEMPRESA = '01'");
  cache.refresh({QString("EMPRESA")});
  QStringList names;
  for (const QSqlRecord& row : cache.rows("EMPRESA"))
    if (row.value("CDEMPRESA").toString() == "01") names << row.value("NMEMPRESA").toString();
  EXPECT_EQ(names, QStringList{"Outro nome"});
}

INSTANTIATE_TEST_SUITE_P(Engines, LocalCacheChangesTest,
                         testing::Values(Engine::Sqlite, Engine::Postgres), hoxtest::engineName);

}  // namespace
