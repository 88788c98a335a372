// The history of the parameter records on both engines: what a save writes, in its own
// transaction; what a refused or failed save leaves; GetHistorico's order and pages; that no
// method writes history; the migration of an older database.

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>

#include "RdmSupport.h"
#include "appserver/parts/PartSetup.h"
#include "appserver/parts/ServerPartCatalog.h"
#include "db/WriteTransaction.h"
#include "hox00400/server/ParamEmpresaHistory.h"
#include "wire/RpcFault.h"

namespace hoxtest {
namespace {

using appserver::SessionIdentity;

constexpr int kMask = 2, kMinimum = 3, kMethod = 4, kDay = 5;
constexpr int kMoment = 0, kUser = 1, kVerified = 2, kAddress = 3, kColumn = 4, kBefore = 5,
              kAfter = 6;

wire::Row with(wire::Row row, int column, const QVariant& value) {
  row[column] = value;
  return row;
}

class RdmHistoryTest : public RdmTest {
 protected:
  void SetUp() override {
    RdmTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    module_->attachSession(identity_);
  }
  QList<wire::Row> history(const QString& cdEmpresa, const QString& before = {}) {
    const QJsonArray params =
        before.isNull() ? QJsonArray{cdEmpresa} : QJsonArray{cdEmpresa, before};
    const wire::RecordSet set = records("GetHistorico", params);
    return set.rows;
  }
  int historyCount() { return scalar("SELECT COUNT(*) FROM PARAMEMPRESAHIST").toInt(); }
  // Column, before and after of each row, as "NMCAMPO: before -> after".
  static QStringList changes(const QList<wire::Row>& rows) {
    QStringList list;
    for (const wire::Row& row : rows)
      list << QStringLiteral("%1: %2 -> %3")
                  .arg(row.at(kColumn).toString(), row.at(kBefore).toString(),
                       row.at(kAfter).toString());
    return list;
  }

  SessionIdentity identity_{"maria", false, "127.0.0.1:50412"};
};

TEST_P(RdmHistoryTest, ASaveOfTwoColumnsWritesTwoRowsWithTheAuthor) {
  const wire::Row loaded = loadRecord("02");
  ASSERT_TRUE(save({modified(loaded, with(with(loaded, kMask, "9.a"), kMinimum, 0.1))}).ok);

  const QList<wire::Row> rows = history("02");
  EXPECT_EQ(changes(rows), QStringList({"CDPICTBEM: a.99.999 -> 9.a", "VRMINDEPBEM: 1000 -> 0.1"}));
  const QRegularExpression moment("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z$");
  for (const wire::Row& row : rows) {
    EXPECT_TRUE(moment.match(row.at(kMoment).toString()).hasMatch())
        << row.at(kMoment).toString().toStdString();
    EXPECT_EQ(row.at(kMoment), rows.first().at(kMoment));  // one moment per save
    EXPECT_EQ(row.at(kUser), QVariant("maria"));
    EXPECT_EQ(row.at(kVerified), QVariant("N"));
    EXPECT_EQ(row.at(kAddress), QVariant("127.0.0.1:50412"));
  }
  EXPECT_TRUE(history("01").isEmpty());

  // A user verified by a login is marked so.
  identity_ = {"joao", true, "[::1]:4000"};
  const wire::Row reloaded = loadRecord("02");
  ASSERT_TRUE(save({modified(reloaded, with(reloaded, kMinimum, 2.5))}).ok);
  const wire::Row newest = history("02").first();
  EXPECT_EQ(changes({newest}), QStringList({"VRMINDEPBEM: 0.1 -> 2.5"}));
  EXPECT_EQ(newest.at(kUser), QVariant("joao"));
  EXPECT_EQ(newest.at(kVerified), QVariant("S"));
  EXPECT_EQ(newest.at(kAddress), QVariant("[::1]:4000"));
}

TEST_P(RdmHistoryTest, AnInsertWritesEveryGivenColumnWithAnEmptyBefore) {
  ASSERT_TRUE(save({inserted(with(validRecord("04"), 1, ""))}).ok);
  EXPECT_EQ(changes(history("04")),
            QStringList({"CDPICTBEM:  -> a.999.99", "VRMINDEPBEM:  -> 150.25",
                         "IDTPCALCDEPREC:  -> 3", "NRDIAAQUIBEM:  -> 10", "IDAGRUPCONTATIV:  -> S",
                         "IDUSAPTRBAIX:  -> N", "IDAGRUPAITEM:  -> S"}));
}

TEST_P(RdmHistoryTest, NullAndTheEmptyTextAreNoChange) {
  // Day "" to null and back, and a supplier type "" (stored as null): nothing to tell.
  const wire::Row loaded = loadRecord("01");  // method 1, day ""
  ASSERT_TRUE(save({modified(loaded, with(with(loaded, kDay, QVariant()), 1, "001"))}).ok);
  EXPECT_TRUE(history("01").isEmpty());
}

TEST_P(RdmHistoryTest, OneDeltaOfSeveralChangesShowsTheLaterChangeFirst) {
  const wire::Row first = validRecord("04");
  const wire::Row second = with(first, kMinimum, 7.5);
  ASSERT_TRUE(save({inserted(first), modified(first, second)}).ok);
  const QStringList rows = changes(history("04"));
  ASSERT_EQ(rows.size(), 9);
  EXPECT_EQ(rows.first(), "VRMINDEPBEM: 150.25 -> 7.5");
  EXPECT_EQ(rows.at(1), "CDTIPOFORN:  -> 002");
}

TEST_P(RdmHistoryTest, RefusedSavesWriteNothing) {
  const wire::Row loaded = loadRecord("02");
  const wire::Row stale = with(loaded, kMinimum, 5.0);
  ASSERT_TRUE(save({modified(loaded, with(loaded, kMinimum, 1.0))}).ok);
  const int before = historyCount();
  const QList<QList<wire::Change>> refused = {
      {modified(loaded, stale)},                                         // changed by another user
      {modified(loadRecord("02"), with(loadRecord("02"), kDay, "45"))},  // failed check
      {inserted(validRecord("01"))},                                     // a record exists
      {deleted(loadRecord("03"))},                                       // deletes are refused
      {modified(loadRecord("01"), with(loadRecord("01"), kMask, "a.9"))},  // mask in use
      // The first change would be stored; the second is refused, so neither is.
      {modified(loadRecord("03"), with(loadRecord("03"), kMinimum, 9.0)),
       inserted(with(validRecord("04"), kMethod, "9"))},
  };
  for (const QList<wire::Change>& delta : refused) EXPECT_FALSE(save(delta).ok);
  EXPECT_EQ(historyCount(), before);
}

TEST_P(RdmHistoryTest, ASaveThatFailsHalfwayLeavesNeitherTheChangeNorItsHistory) {
  const QVariantList stored02 = storedRow("02");
  const QVariantList stored03 = storedRow("03");
  // The first change is applied, then the database fails on the second one's mask check.
  exec("DROP TABLE CLASSIFBEM");
  const wire::Row loaded02 = loadRecord("02");
  const wire::Row loaded03 = loadRecord("03");
  const wire::ServerResult result = save({modified(loaded02, with(loaded02, kMinimum, 3.0)),
                                          modified(loaded03, with(loaded03, kMask, "9.9"))});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "Erro ao gravar no banco de dados.");
  EXPECT_EQ(storedRow("02"), stored02);
  EXPECT_EQ(storedRow("03"), stored03);
  EXPECT_EQ(historyCount(), 0);

  // The history itself cannot be written: the change is not kept either.
  exec("ALTER TABLE PARAMEMPRESAHIST RENAME TO PARAMEMPRESAHIST_FORA");
  EXPECT_FALSE(save({modified(loaded02, with(loaded02, kMinimum, 4.0))}).ok);
  EXPECT_EQ(storedRow("02"), stored02);
}

TEST_P(RdmHistoryTest, GetHistoricoPagesNewestFirstWithoutSplittingAMoment) {
  // 998 moments of one row each, then one moment of five rows across the page's end, then
  // older rows; and another company's rows that never show.
  const auto momentOf = [](int i) {
    return QStringLiteral("2026-01-01T00:00:00.%1Z").arg(i, 6, 10, QLatin1Char('0'));
  };
  {
    hoxdb::WriteTransaction transaction(db());
    const QString insert =
        "INSERT INTO PARAMEMPRESAHIST (CDEMPRESA, DTALTERACAO, NRSEQUENCIA, NMUSUARIO,"
        " IDVERIFICADO, DSENDERECO, NMCAMPO, DSVALORANTERIOR, DSVALORNOVO)"
        " VALUES (?, ?, ?, 'maria', 'N', '127.0.0.1:1', 'VRMINDEPBEM', ?, ?)";
    for (int i = 2000; i > 1002; --i) exec(insert, {"02", momentOf(i), 1, i - 1, i});
    for (int sequence = 5; sequence >= 1; --sequence)
      exec(insert, {"02", momentOf(1002), sequence, "s", sequence});
    for (int i = 1001; i > 900; --i) exec(insert, {"02", momentOf(i), 1, i - 1, i});
    exec(insert, {"05", momentOf(3000), 1, "", "x"});
    transaction.commit();
  }

  const QList<wire::Row> first = history("02");
  ASSERT_EQ(first.size(), 998);
  EXPECT_EQ(first.first().at(kMoment), QVariant(momentOf(2000)));
  EXPECT_EQ(first.last().at(kMoment), QVariant(momentOf(1003)));

  const QList<wire::Row> second = history("02", first.last().at(kMoment).toString());
  ASSERT_EQ(second.size(), 5 + 101);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(second.at(i).at(kMoment), QVariant(momentOf(1002)));
    EXPECT_EQ(second.at(i).at(kAfter), QVariant(QString::number(5 - i)));  // NRSEQUENCIA desc
  }
  EXPECT_EQ(second.last().at(kMoment), QVariant(momentOf(901)));
  EXPECT_TRUE(history("02", momentOf(901)).isEmpty());
  EXPECT_EQ(history("02", "").size(), 998);  // an empty moment starts with the newest
  EXPECT_EQ(history("05").size(), 1);

  // Saves of the module come before these older rows.
  const wire::Row loaded = loadRecord("02");
  ASSERT_TRUE(save({modified(loaded, with(loaded, kMinimum, 1.5))}).ok);
  EXPECT_EQ(changes({history("02").first()}), QStringList({"VRMINDEPBEM: 1000 -> 1.5"}));
}

TEST_P(RdmHistoryTest, NoMethodWritesOrDeletesHistory) {
  const wire::Row loaded = loadRecord("02");
  ASSERT_TRUE(save({modified(loaded, with(loaded, kMinimum, 1.0))}).ok);
  const QList<wire::Row> before = history("02");

  for (const char* method : {"SetHistorico", "DelHistorico", "ApplyUpdates", "Execute"}) {
    SCOPED_TRACE(method);
    EXPECT_THROW(module_->call(method, {"02"}), wire::RpcFault);
  }
  const QList<QJsonArray> badCalls = {
      {}, {2}, {"02", 5}, {"02", "", ""}, {QJsonObject{}},
  };
  for (const QJsonArray& params : badCalls) {
    SCOPED_TRACE(QJsonDocument(params).toJson().toStdString());
    try {
      module_->call("GetHistorico", params);
      ADD_FAILURE() << "accepted";
    } catch (const wire::RpcFault& fault) {
      EXPECT_EQ(fault.code(), wire::rpc::kInvalidParams);
    }
  }
  // Text that would be SQL is only compared.
  EXPECT_TRUE(history("02'; DELETE FROM PARAMEMPRESAHIST; --").isEmpty());
  EXPECT_THROW(module_->call("GetHistorico", {"02", "' OR '1'='1"}), wire::RpcFault);
  // A delta that names history columns is no change log of the parameter record.
  QList<wire::FieldDef> fields = screenParamEmpresaFields();
  fields[kDay].name = "NMUSUARIO";
  EXPECT_THROW(
      module_->call("SetParamEmpresa", {deltaPacket({inserted(validRecord("04"))}, fields)}),
      wire::RpcFault);
  EXPECT_EQ(history("02"), before);
}

TEST_P(RdmHistoryTest, AnOlderDatabaseMigratesAndKeepsItsRecords) {
  module_.reset();
  exec("DROP TABLE PARAMEMPRESAHIST");
  exec("DROP TABLE DIREITOUSUARIO");  // later versions' tables
  exec("DROP TABLE USUARIO");
  exec("DROP TABLE SCHEMAPART");  // the former layout kept one version for all tables
  exec("DELETE FROM SCHEMAVERSION");
  exec("INSERT INTO SCHEMAVERSION (VERSION) VALUES (2)");
  const QVariantList stored = storedRow("02");
  EXPECT_EQ(appserver::migrateSchema(db(), appserver::registeredServerParts()).foundVersion, 2);
  EXPECT_EQ(appserver::storage::schemaVersion(db()), appserver::storage::kLatestSchemaVersion);
  EXPECT_EQ(appserver::storage::partVersion(db(), "HOX00400"), 4);
  EXPECT_EQ(storedRow("02"), stored);
  module_ = parametroGestaoModule(db());
  module_->attachSession(identity_);
  const wire::Row loaded = loadRecord("02");
  ASSERT_TRUE(save({modified(loaded, with(with(loaded, kMethod, "2"), kDay, ""))}).ok);
  EXPECT_EQ(changes(history("02")),
            QStringList({"IDTPCALCDEPREC: 3 -> 2", "NRDIAAQUIBEM: 15 -> "}));
}

INSTANTIATE_TEST_SUITE_P(Engines, RdmHistoryTest, testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

TEST(HistoryText, FloatsAreTheShortestTextThatReadsBackTheSameValue) {
  using appserver::rdm::historyText;
  const struct {
    double value;
    const char* text;
  } cases[] = {{150.25, "150.25"}, {0.1, "0.1"},
               {1000, "1000"},     {0, "0"},
               {1e-7, "1e-07"},    {98765432.123456789, "98765432.12345679"},
               {1e22, "1e+22"},    {123456789012.5, "123456789012.5"}};
  for (const auto& c : cases) {
    const QString text = historyText(appserver::rdm::VRMINDEPBEM, c.value);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text.toDouble(), c.value) << c.text;
  }
  EXPECT_EQ(historyText(appserver::rdm::VRMINDEPBEM, QVariant()), "");
  EXPECT_EQ(historyText(appserver::rdm::CDPICTBEM, "a.99"), "a.99");
}

}  // namespace
}  // namespace hoxtest
