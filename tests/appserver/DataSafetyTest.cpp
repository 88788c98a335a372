// The hox-appserver program under real faults of its database: a PostgreSQL that dies while a
// COMMIT waits, database files deleted under it, a WAL index that can no longer be written,
// a change log too long for one save, and texts and moments no screen sends. No answer may
// lie about a save, and the server stays up.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QProcess>
#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "AppServerProcess.h"
#include "EngineFixture.h"
#include "RdmSupport.h"
#include "db/Connection.h"
#include "support/LineClient.h"
#include "support/ThrowawayPostgres.h"
#include "wire/Packet.h"

namespace hoxtest {
namespace {

using namespace wire::rpc;

// The delta that sets company 01's minimum value to `value`, from the record as loaded.
QJsonObject minimumChange(LineClient& client, double value, wire::Row* changedOut = nullptr) {
  const wire::ServerResult loaded = client.result("GetEmpresa", {"01"});
  const wire::Row original = wire::decodeRecordSet(loaded.packet).rows.value(0);
  wire::Row changed = original;
  changed[3] = value;  // VRMINDEPBEM
  if (changedOut) *changedOut = changed;
  return deltaPacket({modified(original, changed)});
}

QVariant storedMinimum(LineClient& client) {
  const wire::ServerResult loaded = client.result("GetEmpresa", {"01"});
  return wire::decodeRecordSet(loaded.packet).rows.value(0).value(3);
}

// Runs statements on the throwaway cluster through a connection of the test's own.
void runOn(const ThrowawayPostgres& postgres, const QStringList& statements) {
  hoxdb::Connection admin(hoxdb::DatabaseLocation::parse(postgres.url()),
                          QStringLiteral("data-safety-admin"));
  for (const QString& statement : statements) admin.execDirect(statement);
}

// From now on every COMMIT on the cluster is written and then waits for a standby that does
// not exist. Once a new session sees the setting, the server's sessions have been told too;
// a call through `client` makes its session take the setting in.
bool holdCommitsForAStandby(const ThrowawayPostgres& postgres, LineClient& client) {
  runOn(postgres, {"ALTER SYSTEM SET synchronous_standby_names = 'nobody'",
                   "SELECT pg_reload_conf()"});
  const bool seen = eventually(
      [&] {
        hoxdb::Connection probe(hoxdb::DatabaseLocation::parse(postgres.url()),
                                QStringLiteral("data-safety-probe"));
        hoxdb::Rows rows = probe.exec(QStringLiteral("SELECT current_setting('synchronous_standby_names')"));
        return rows.next() && rows.value(0).toString() == QLatin1String("nobody");
      },
      15000);
  return seen && client.result("GetTipoForn", {"", "T"}).ok;
}

bool someoneWaitsForAStandby(const ThrowawayPostgres& postgres) {
  hoxdb::Connection admin(hoxdb::DatabaseLocation::parse(postgres.url()),
                          QStringLiteral("data-safety-watch"));
  hoxdb::Rows rows = admin.exec(
      QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event = 'SyncRep'"));
  return rows.next() && rows.value(0).toInt() > 0;
}

// Sends a save of company 01's minimum value as `value` whose COMMIT PostgreSQL has written
// but holds for a standby that does not exist, then stops the cluster under it.
testing::AssertionResult saveHeldAtCommitThenStop(ThrowawayPostgres& postgres, LineClient& client,
                                                  double value) {
  if (!client.open()) return testing::AssertionFailure() << "open failed";
  const QJsonObject delta = minimumChange(client, value);
  if (!holdCommitsForAStandby(postgres, client))
    return testing::AssertionFailure() << "commits are not held for a standby";
  client.send(500, "SetParamEmpresa", {delta});
  if (!eventually([&] { return someoneWaitsForAStandby(postgres); }, 15000))
    return testing::AssertionFailure() << "the save never waited for the standby";
  if (!postgres.stop()) return testing::AssertionFailure() << postgres.why().toStdString();
  return testing::AssertionSuccess();
}

// A COMMIT that PostgreSQL has written but not answered: it waits for a standby that does
// not exist. The cluster then dies; the server must not answer the save as failed.
TEST(DataSafetyTest, ASaveWhoseCommitBrokeIsAnsweredByWhatTheDatabaseStored) {
  ThrowawayPostgres postgres;
  if (!postgres.ready()) GTEST_SKIP() << postgres.why().toStdString();
  RunningServer server(postgres.url(), {"--demo"});
  ASSERT_NE(server.port(), 0) << server.log().toStdString();
  LineClient client(server.port(), 60000);
  ASSERT_TRUE(saveHeldAtCommitThenStop(postgres, client, 4242.5));
  const QString settings = postgres.folder() + QStringLiteral("/data/postgresql.auto.conf");
  QFile(settings).remove();
  ASSERT_TRUE(postgres.start()) << postgres.why().toStdString();

  const std::optional<Reply> reply = client.reply(30000);
  ASSERT_TRUE(reply);
  const wire::ServerResult answered = wire::decodeServerResult(reply->result.toObject());
  EXPECT_TRUE(answered.ok) << answered.message.toStdString();
  LineClient reader(server.port());
  ASSERT_TRUE(reader.open());
  EXPECT_EQ(storedMinimum(reader), QVariant(4242.5));
  EXPECT_TRUE(server.log().contains("was stored")) << server.log().toStdString();
}

TEST(DataSafetyTest, ASaveWhoseOutcomeCannotBeToldSaysSo) {
  ThrowawayPostgres postgres;
  if (!postgres.ready()) GTEST_SKIP() << postgres.why().toStdString();
  RunningServer server(postgres.url(), {"--demo"});
  ASSERT_NE(server.port(), 0) << server.log().toStdString();
  LineClient client(server.port(), 60000);
  ASSERT_TRUE(saveHeldAtCommitThenStop(postgres, client, 77.5));  // and it stays away
  // Its port stays taken (bound, not listening: connects are refused), so that no cluster
  // of another test started meanwhile answers in its place.
  const int placeholder = ::socket(AF_INET, SOCK_STREAM, 0);
  const int reuse = 1;  // the stopped server's connections may linger in TIME_WAIT
  ::setsockopt(placeholder, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(postgres.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(placeholder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const std::optional<Reply> reply = client.reply(60000);
  ASSERT_TRUE(reply);
  const wire::ServerResult answered = wire::decodeServerResult(reply->result.toObject());
  EXPECT_FALSE(answered.ok);
  EXPECT_EQ(answered.message,
            "Não foi possível confirmar se a gravação foi concluída; verifique os dados.");
  ::close(placeholder);
}

TEST(DataSafetyTest, DeletedDatabaseFilesAreNoticedBeforeAWriteAndNeverSilentlyReplaced) {
  QTemporaryDir dir;
  const QString file = dir.filePath("hox00400.db");
  RunningServer server(file, {"--demo"});
  ASSERT_NE(server.port(), 0) << server.log().toStdString();
  EXPECT_TRUE(server.log().contains("created new database " + file)) << server.log().toStdString();
  LineClient client(server.port());
  ASSERT_TRUE(client.open());
  ASSERT_TRUE(client.result("SetParamEmpresa", {minimumChange(client, 11.5)}).ok);

  for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(file + suffix);
  for (int i = 0; i < 3; ++i) {
    const wire::ServerResult refused =
        client.result("SetParamEmpresa", {minimumChange(client, 12.5 + i)});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "Erro ao gravar no banco de dados.");
  }
  EXPECT_TRUE(server.log().contains("was deleted or replaced")) << server.log().toStdString();
  EXPECT_FALSE(QFile::exists(file));  // nothing put in its place
  EXPECT_TRUE(server.running());
}

TEST(DataSafetyTest, AWalIndexThatCannotBeWrittenIsRefusedWithoutKillingTheServer) {
  QTemporaryDir dir;
  const QString file = dir.filePath("hox00400.db");
  RunningServer server(file, {"--demo"});
  ASSERT_NE(server.port(), 0) << server.log().toStdString();
  LineClient client(server.port());
  ASSERT_TRUE(client.open());
  const QJsonObject delta = minimumChange(client, 21.5);
  const QString walIndex = file + "-shm";
  ASSERT_TRUE(QFile::exists(walIndex));
  if (QProcess::execute("chattr", {"+i", walIndex}) != 0)
    GTEST_SKIP() << "chattr +i is not possible here (it needs root and an ext file system)";
  const wire::ServerResult refused = client.result("SetParamEmpresa", {delta});
  const wire::ServerResult unread = client.result("GetEmpresa", {"01"});
  QProcess::execute("chattr", {"-i", walIndex});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "Erro ao gravar no banco de dados.");
  EXPECT_FALSE(unread.ok);
  ASSERT_TRUE(server.running()) << server.log().toStdString();
  EXPECT_TRUE(server.log().contains("-shm of the database cannot be written"))
      << server.log().toStdString();
  // Writable again: served again.
  EXPECT_TRUE(client.result("SetParamEmpresa", {delta}).ok);
}

TEST(DataSafetyTest, AChangeLogOfMoreThanOneScreenSaveIsRefusedAtOnce) {
  QTemporaryDir dir;
  RunningServer server(dir.filePath("hox00400.db"), {"--demo"});
  ASSERT_NE(server.port(), 0) << server.log().toStdString();
  LineClient client(server.port(), 30000);
  ASSERT_TRUE(client.open());
  wire::Row current;
  minimumChange(client, 1.0, &current);
  const wire::Row original = wire::decodeRecordSet(client.result("GetEmpresa", {"01"}).packet).rows.value(0);
  // 3,800 changes chained on one record: each starts from where the last one ended.
  QList<wire::Change> chain;
  wire::Row from = original;
  for (int i = 0; i < 3800; ++i) {
    wire::Row to = from;
    to[3] = 1000.0 + i;
    chain.append(modified(from, to));
    from = to;
  }
  const Reply refused = client.call("SetParamEmpresa", {deltaPacket(chain)});
  EXPECT_TRUE(refused.isError);
  EXPECT_EQ(refused.errorCode, kInvalidParams);
  EXPECT_EQ(storedMinimum(client), original.value(3));
  EXPECT_TRUE(client.result("SetParamEmpresa", {deltaPacket({modified(original, current)})}).ok);
}

class ProtocolTextsTest : public EngineTest {};

TEST_P(ProtocolTextsTest, TextsAndMomentsNoScreenSendsGetAClearRefusalAndRepliesStayJson) {
  createSchema(true);
  RunningServer server(locationText());
  ASSERT_NE(server.port(), 0) << server.log().toStdString();
  LineClient client(server.port());
  ASSERT_TRUE(client.open());
  const QString nul = QStringLiteral("0") + QChar(0);
  for (const QJsonArray& params :
       {QJsonArray{"GetEmpresa", QJsonArray{nul}}, QJsonArray{"GetMaskJaCad", QJsonArray{nul}},
        QJsonArray{"GetHistorico", QJsonArray{"01", "garbage"}},
        QJsonArray{"GetHistorico", QJsonArray{"01", "9999"}},
        QJsonArray{"GetHistorico", QJsonArray{"01", QString(1024 * 1024, QLatin1Char('2'))}},
        QJsonArray{"GetHistorico", QJsonArray{"01", "2026-12-18T18:27:51.123456Z\n"}}}) {
    SCOPED_TRACE(QJsonDocument(params).toJson().left(200).toStdString());
    const Reply reply = client.call(params.at(0).toString(), params.at(1).toArray());
    EXPECT_TRUE(reply.isError);
    EXPECT_EQ(reply.errorCode, kInvalidParams);
  }
  EXPECT_TRUE(client.result("GetHistorico", {"01", "2026-12-18T18:27:51.123456Z"}).ok);

  // A raw control character inside a string is not JSON; the reply must be.
  client.sendRaw("{\"jsonrpc\":\"2.0\",\"id\":\"a\tb\",\"method\":\"GetEmpresa\",\"params\":[\"01\"]}\n");
  const std::optional<QByteArray> line = client.readLine();
  ASSERT_TRUE(line);
  QJsonParseError error;
  const QJsonDocument reply = QJsonDocument::fromJson(*line, &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << line->toStdString();
  EXPECT_EQ(reply.object().value("error").toObject().value("code").toInt(), kParseError);
  EXPECT_TRUE(reply.object().value("id").isNull());
}

INSTANTIATE_TEST_SUITE_P(Engines, ProtocolTextsTest,
                         testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

}  // namespace
}  // namespace hoxtest
