// GetHistorico's pages through the hox-appserver program on both engines: a moment of more
// rows than a page holds reads whole, each row once and in order, when every page continues
// after the last row shown; a page that continues before a moment means what it always has;
// a cursor in no known form is refused.

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "AppServerProcess.h"
#include "EngineFixture.h"
#include "db/WriteTransaction.h"
#include "support/LineClient.h"
#include "wire/Packet.h"

namespace hoxtest {
namespace {

constexpr int kMoment = 0, kSequence = 7;
const QString kOlder = "2026-03-01T10:00:00.000001Z";
const QString kCrowded = "2026-03-01T10:00:00.000002Z";
const QString kNewer = "2026-03-01T10:00:00.000003Z";
constexpr int kCrowdedRows = 2500;

// A row of the history as "moment/sequence".
QString rowKey(const wire::Row& row) {
  return row.value(kMoment).toString() + '/' + row.value(kSequence).toString();
}

class HistoryPagingTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    createSchema(true);
    // Newest first: two rows of a newer moment, 2,500 of one moment, three of an older one,
    // and another company's rows in the same moment that never show.
    hoxdb::WriteTransaction transaction(db());
    const QString insert =
        "INSERT INTO PARAMEMPRESAHIST (CDEMPRESA, DTALTERACAO, NRSEQUENCIA, NMUSUARIO,"
        " IDVERIFICADO, DSENDERECO, NMCAMPO, DSVALORANTERIOR, DSVALORNOVO)"
        " VALUES (?, ?, ?, 'maria', 'N', '127.0.0.1:1', 'CDPICTBEM', '', ?)";
    const auto add = [&](const QString& company, const QString& moment, int sequence) {
      exec(insert, {company, moment, sequence, QString::number(sequence)});
      if (company == "01") expected_ << moment + '/' + QString::number(sequence);
    };
    for (int sequence = 2; sequence >= 1; --sequence) add("01", kNewer, sequence);
    for (int sequence = kCrowdedRows; sequence >= 1; --sequence) add("01", kCrowded, sequence);
    for (int sequence = 3; sequence >= 1; --sequence) add("01", kOlder, sequence);
    add("02", kCrowded, 1);
    transaction.commit();
  }

  // The rows of one page of company 01's history after `before`.
  QList<wire::Row> page(LineClient& client, const QString& before) {
    const wire::ServerResult result = client.result("GetHistorico", {"01", before});
    EXPECT_TRUE(result.ok) << result.message.toStdString();
    return wire::decodeRecordSet(result.packet).rows;
  }

  QStringList expected_;
};

TEST_P(HistoryPagingTest, EveryRowOfAMomentLongerThanAPageComesOnceInOrder) {
  RunningServer server(locationText());
  ASSERT_NE(server.port(), 0) << server.log().toStdString();
  LineClient client(server.port());
  ASSERT_TRUE(client.open());

  QStringList read;
  QList<int> sizes;
  QString before;
  for (int pages = 0; pages < 10; ++pages) {
    const QList<wire::Row> rows = page(client, before);
    if (rows.isEmpty()) break;
    sizes << int(rows.size());
    for (const wire::Row& row : rows) read << rowKey(row);
    before = rowKey(rows.last());
  }
  EXPECT_EQ(read, expected_);
  // The newer moment stays whole on its page; the long one is cut where a page is full.
  EXPECT_EQ(sizes, QList<int>({2, 1000, 1000, 500 + 3}));
}

TEST_P(HistoryPagingTest, BeforeAMomentAloneStillSkipsThatWholeMoment) {
  RunningServer server(locationText());
  ASSERT_NE(server.port(), 0) << server.log().toStdString();
  LineClient client(server.port());
  ASSERT_TRUE(client.open());

  const QList<wire::Row> crowded = page(client, kNewer);
  ASSERT_EQ(crowded.size(), 1000);
  EXPECT_EQ(rowKey(crowded.first()), kCrowded + "/2500");
  EXPECT_EQ(rowKey(crowded.last()), kCrowded + "/1501");
  QStringList older;
  for (const wire::Row& row : page(client, kCrowded)) older << rowKey(row);
  EXPECT_EQ(older, expected_.mid(2 + kCrowdedRows));
  // A sequence below every row of the moment goes on with the older moments, as does one
  // of a row that is not there.
  EXPECT_EQ(rowKey(page(client, kCrowded + "/-5").value(0)), kOlder + "/3");
  EXPECT_EQ(rowKey(page(client, kCrowded + "/99999").value(0)), kCrowded + "/2500");
}

TEST_P(HistoryPagingTest, ACursorInNoKnownFormIsRefused) {
  RunningServer server(locationText());
  ASSERT_NE(server.port(), 0) << server.log().toStdString();
  LineClient client(server.port());
  ASSERT_TRUE(client.open());
  for (const QString& before :
       {kCrowded + "/", kCrowded + "/x", kCrowded + "/1.5", kCrowded + "/+1", kCrowded + "/ 1",
        kCrowded + "/1/2", kCrowded + "//1", kCrowded + "/1\n", kCrowded + "/2147483648",
        kCrowded + "/99999999999", QString("/1"), kCrowded.chopped(1) + "/1",
        kCrowded + "/" + QString(1024 * 1024, QLatin1Char('1'))}) {
    SCOPED_TRACE(before.left(80).toStdString());
    const wire::rpc::Reply reply = client.call("GetHistorico", {"01", before});
    EXPECT_TRUE(reply.isError);
    EXPECT_EQ(reply.errorCode, wire::rpc::kInvalidParams);
  }
  EXPECT_TRUE(client.result("GetHistorico", {"01", kCrowded + "/-2147483648"}).ok);
  EXPECT_TRUE(server.running());
}

INSTANTIATE_TEST_SUITE_P(Engines, HistoryPagingTest,
                         testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

}  // namespace
}  // namespace hoxtest
