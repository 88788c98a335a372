// The module behind the real RPC server on a loopback port, on both engines: the four
// methods over a socket, what a hostile or broken client can send, two servers on one
// database, and concurrent saves of one record.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonObject>
#include <algorithm>
#include <thread>

#include "EngineFixture.h"
#include "RdmSupport.h"
#include "appserver/net/RpcServer.h"
#include "appserver/parts/PartSetup.h"
#include "appserver/parts/ServerPartCatalog.h"
#include "support/FloodClients.h"
#include "support/LineClient.h"

namespace hoxtest {
namespace {

using appserver::RpcServer;
using appserver::RpcServerOptions;
using namespace wire::rpc;

// Passed to the server as `maxFrameSize`. OversizeLineClosesTheConnection sends 65,536 + 100 =
// 65,636 bytes, just past it, so changing the limit here changes that test along with it.
constexpr qsizetype kTestFrameLimit = 64 * 1024;
// Index of VRMINDEPBEM in a wire row. Tests edit this one numeric value to produce a modified
// record, and read it back to see whether a save took effect.
constexpr int kMinimumColumn = 3;

// One RPC server over the parameter module, with its own connections to `location`.
class TestServer {
 public:
  // The registry and the worker hooks are both built from `connections_`, so the provider has to
  // exist before the server does. `start()` comes last, once the options and hooks are in place.
  explicit TestServer(const QString& location)
      : connections_(hoxdb::DatabaseLocation::parse(location)) {
    const appserver::ServerRegistry registry =
        appserver::serverObjectRegistry(appserver::registeredServerParts(), connections_);
    RpcServerOptions options;
    // Three workers are far fewer than the 300 flooding connections or the 8 concurrent savers, so
    // these tests make connections share workers.
    options.workerThreads = 3;
    options.maxFrameSize = kTestFrameLimit;
    // BrokenClientsDoNotStopTheServer relies on this limit being small: a client that never reads
    // its replies has to pass it quickly.
    options.maxPendingOutput = 256 * 1024;
    // Kept short so that a client stuck in the middle of a line is dropped within the 10 s that
    // BrokenClientsDoNotStopTheServer waits for it.
    options.idleTimeoutMs = 2000;
    server_ = std::make_unique<RpcServer>(registry, options,
                                          appserver::databaseWorkerHooks(connections_));
    server_->start();
  }
  // Stops the server while both members are still alive; only afterwards are they destroyed.
  ~TestServer() { server_->stop(); }
  // No port is set in the options and two of these servers can run at once, so clients have to ask
  // each server for its own port.
  quint16 port() const { return server_->serverPort(); }

 private:
  // Declared before `server_` on purpose: members are destroyed in reverse order, so the provider
  // outlives the server whose hooks were made from it.
  hoxdb::ConnectionProvider connections_;
  std::unique_ptr<RpcServer> server_;
};

// Gives each test a database with the schema and demo rows and one running server on it. A test
// that needs a second server creates its own TestServer on the same `locationText()`.
class ServerTest : public EngineTest {
 protected:
  // A skip or fatal failure in the base SetUp only leaves that function, so it has to be checked
  // here before the schema is touched. On that path `server_` stays null, which the reset in
  // TearDown accepts.
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    createSchema(true);
    server_ = std::make_unique<TestServer>(locationText());
  }
  // The server has to stop and let go of its database connections before the base fixture does its
  // own cleanup.
  void TearDown() override {
    server_.reset();
    EngineTest::TearDown();
  }
  quint16 port() const { return server_->port(); }

  // Every stored parameter row, as text, to show that nothing changed.
  QStringList storedParameters() {
    // Reads through the fixture's own connection and not through the server, so the comparison
    // doesn't depend on the code under test. The ORDER BY makes two snapshots comparable as lists.
    hoxdb::Rows query = db().exec(
        "SELECT CDEMPRESA, CDTIPOFORN, CDPICTBEM, VRMINDEPBEM, IDTPCALCDEPREC,"
        " NRDIAAQUIBEM, IDAGRUPCONTATIV, IDUSAPTRBAIX, IDAGRUPAITEM FROM PARAMEMPRESA"
        " ORDER BY CDEMPRESA");
    QStringList rows;
    while (query.next()) {
      QStringList values;
      // The 9 must match the number of columns selected above. NULL is written as "<null>" so that
      // a change between NULL and empty text shows up as a difference.
      for (int i = 0; i < 9; ++i)
        values << (query.value(i).isNull() ? "<null>" : query.value(i).toString());
      rows << values.join('|');
    }
    return rows;
  }

  // Uses EXPECT because the ASSERT macros can't be used in a function that returns a value. If no
  // row came back, `value(0)` yields an empty row, so callers that use `at()` on the result depend
  // on the load having worked.
  wire::Row loadOver(LineClient& client, const QString& company) {
    const wire::ServerResult result = client.result("GetEmpresa", {company});
    EXPECT_TRUE(result.ok);
    const wire::RecordSet set = wire::decodeRecordSet(result.packet);
    EXPECT_EQ(set.rows.size(), 1);
    return set.rows.value(0);
  }

  std::unique_ptr<TestServer> server_;
};

TEST_P(ServerTest, ServesTheMethodsOverASocket) {
  LineClient client(port());
  ASSERT_TRUE(client.open());
  const wire::Row loaded = loadOver(client, "01");
  EXPECT_EQ(loaded.at(6), QVariant("Matriz Industrial Ltda."));

  const wire::ServerResult mask = client.result("GetMaskJaCad", {"01"});
  ASSERT_TRUE(mask.ok);
  EXPECT_EQ(wire::decodeRecordSet(mask.packet).rows.at(0).at(0), QVariant(3.0));
  const wire::ServerResult types = client.result("GetTipoForn", {"", "T"});
  ASSERT_TRUE(types.ok);
  EXPECT_EQ(wire::decodeRecordSet(types.packet).rows.size(), 4);

  // A delta carries the record as it was loaded along with the edited one, so `loaded` must stay
  // untouched and the edit goes into a copy.
  wire::Row changed = loaded;
  changed[kMinimumColumn] = 99.5;
  const wire::ServerResult saved =
      client.result("SetParamEmpresa", {deltaPacket({modified(loaded, changed)})});
  ASSERT_TRUE(saved.ok) << saved.message.toStdString();
  // A fresh load shows that the value reached the database, which the ok flag of the save alone
  // wouldn't prove.
  EXPECT_EQ(loadOver(client, "01").at(kMinimumColumn), QVariant(99.5));
}

struct BadInput {
  const char* what;
  // False for lines that are refused before any method runs, and for the call that must fail
  // precisely because nothing was opened.
  bool openFirst;
  QByteArray line;  // sent as is, "\n" included where there is one
  int code;         // the error code expected in the reply
};

// The id is fixed at 7 because the tests that use this helper don't match replies to requests by
// id. HalfClosedSessionsGetEveryReply does, and calls `encodeRequest` with its own ids.
QByteArray request(const QString& method, const QJsonArray& params) {
  return encodeRequest(7, method, params);
}

// Builds the broken deltas first and then the table of cases. Each delta starts from a valid one
// and has a single defect, so the expected error code can be traced to that defect.
QList<BadInput> badInputs() {
  QList<wire::FieldDef> missing = screenParamEmpresaFields();
  // The column is removed from the field list here and from the row below, so the two still agree
  // in length and the missing column is the only thing wrong.
  missing.removeLast();
  wire::Row shortRow = validRecord("04");
  shortRow.removeLast();
  QList<wire::FieldDef> unknown = screenParamEmpresaFields();
  // The column count stays right; only a name changes, into text that would alter an INSERT
  // statement if column names from the client were pasted into it.
  unknown[1].name = "CDTIPOFORN) VALUES ('1'); --";
  QJsonObject wrongKind = deltaPacket({inserted(validRecord("04"))});
  {
    // Qt's JSON containers are values: `toArray()` and `toObject()` return copies. Each level that
    // is taken out therefore has to be written back, from `current` through `change` and `changes`
    // to the packet, or the edit would be lost.
    QJsonArray changes = wrongKind["changes"].toArray();
    QJsonObject change = changes[0].toObject();
    QJsonArray current = change["current"].toArray();
    current[kMinimumColumn] = "muito";
    change["current"] = current;
    changes[0] = change;
    wrongKind["changes"] = changes;
  }
  return {
      {"malformed JSON", false, "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"open\",\n",
       kParseError},
      {"not JSON at all", false, "GET / HTTP/1.1\n", kParseError},
      {"invalid UTF-8", false,
       "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"open\",\"params\":[\"\xff\xfe\"]}\n",
       kParseError},
      {"a batch", false, "[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"open\"}]\n", kInvalidRequest},
      {"no method", false, "{\"jsonrpc\":\"2.0\",\"id\":1}\n", kInvalidRequest},
      {"call before open", false, request("GetEmpresa", {"01"}), kServerObjectNotOpen},
      {"unknown server name", false, request("open", {"HOX00400.rdmOutro"}), kUnknownServerObject},
      {"server name with SQL", false, request("open", {"x'; DROP TABLE EMPRESA; --"}),
       kUnknownServerObject},
      {"unknown method", true, request("DeleteAll", {}), kMethodNotFound},
      {"too few arguments", true, request("GetEmpresa", {}), kInvalidParams},
      {"too many arguments", true, request("GetTipoForn", {"001", "", "T"}), kInvalidParams},
      {"number for a code", true, request("GetEmpresa", {1}), kInvalidParams},
      {"text for a delta", true, request("SetParamEmpresa", {"delta"}), kInvalidParams},
      {"delta missing a column", true,
       request("SetParamEmpresa", {deltaPacket({inserted(shortRow)}, missing)}), kInvalidParams},
      {"delta with an unknown column", true,
       request("SetParamEmpresa", {deltaPacket({inserted(validRecord("04"))}, unknown)}),
       kInvalidParams},
      {"delta value of the wrong kind", true, request("SetParamEmpresa", {wrongKind}),
       kInvalidParams},
      {"record set for a delta", true,
       request("SetParamEmpresa",
               {wire::encodeRecordSet({screenParamEmpresaFields(), {validRecord("04")}})}),
       kInvalidParams},
  };
}

TEST_P(ServerTest, BadInputGetsAnErrorReplyAndChangesNothing) {
  const QStringList before = storedParameters();
  for (const BadInput& bad : badInputs()) {
    SCOPED_TRACE(bad.what);
    // Each case gets a new connection, so it doesn't matter what state the previous bad line left
    // its connection in.
    LineClient client(port());
    ASSERT_TRUE(client.connected());
    if (bad.openFirst) {
      ASSERT_TRUE(client.open());
    }
    client.sendRaw(bad.line);
    // A missing reply is fatal for the test, since the line is dereferenced right after. The
    // SCOPED_TRACE above names the case in the failure output.
    const std::optional<QByteArray> line = client.readLine();
    ASSERT_TRUE(line.has_value()) << "no reply";
    const Reply reply = decodeReply(*line);
    EXPECT_TRUE(reply.isError);
    EXPECT_EQ(reply.errorCode, bad.code) << reply.errorMessage.toStdString();
  }
  // Codes with quotes or SQL in them are codes of no company.
  LineClient client(port());
  ASSERT_TRUE(client.open());
  for (const char* code : {"' OR '1'='1", "01'; DELETE FROM PARAMEMPRESA; --", "\"); --"}) {
    const wire::ServerResult result = client.result("GetEmpresa", {code});
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(wire::decodeRecordSet(result.packet).rows.isEmpty()) << code;
  }
  // Covers both halves of the test, the refused lines and the odd company codes. The load that
  // follows shows that the server still answers normally.
  EXPECT_EQ(storedParameters(), before);
  EXPECT_EQ(loadOver(client, "01").at(0), QVariant("01"));
}

TEST_P(ServerTest, OversizeLineClosesTheConnection) {
  LineClient client(port());
  ASSERT_TRUE(client.open());
  // There is no line end in these bytes, so the server has to act on the size alone and can't wait
  // for the line to be complete.
  client.sendRaw(QByteArray(kTestFrameLimit + 100, 'x'));
  // An error reply may come first; the connection is then closed either way.
  if (const std::optional<QByteArray> line = client.readLine()) {
    const Reply reply = decodeReply(*line);
    EXPECT_EQ(reply.errorCode, kFrameTooLarge);
  }
  EXPECT_TRUE(client.waitClosed());
  // A second client shows that only the offending connection was closed and not the server.
  LineClient other(port());
  ASSERT_TRUE(other.open());
  EXPECT_EQ(loadOver(other, "02").at(0), QVariant("02"));
}

TEST_P(ServerTest, BrokenClientsDoNotStopTheServer) {
  // Many supplier types make each listing a large reply.
  for (int i = 100; i < 600; ++i)
    exec("INSERT INTO TIPOFORN (CDTIPOFORN, NMTIPOFORN) VALUES (?, ?)",
         {QString::number(i), QString("Fornecedor número %1, nome mais longo").arg(i)});
  const QStringList before = storedParameters();
  {
    LineClient stopsMidLine(port());
    ASSERT_TRUE(stopsMidLine.open());
    // The first 20 bytes of the request contain no line end. The client is destroyed at the end of
    // the block, so the server sees a disconnect with an unfinished line in its buffer.
    stopsMidLine.sendRaw(request("GetEmpresa", {"01"}).left(20));
  }  // disconnects with half a line sent
  LineClient staysMidLine(port());
  ASSERT_TRUE(staysMidLine.open());
  // Unlike the client above, this one stays connected, so no disconnect tells the server to give
  // up on the line; the idle timeout has to do it.
  staysMidLine.sendRaw("{\"jsonrpc\":\"2.0\",\"id\":3,\"meth");

  LineClient neverReads(port());
  ASSERT_TRUE(neverReads.open());
  QByteArray requests;
  // 2000 listings are far more output than the limit allows, even after the socket buffers of both
  // ends have taken their share.
  for (int i = 0; i < 2000; ++i) requests += request("GetTipoForn", {"", "T"});
  neverReads.sendRaw(requests);

  // Others are served all the while.
  LineClient other(port());
  ASSERT_TRUE(other.open());
  EXPECT_EQ(loadOver(other, "01").at(0), QVariant("01"));

  // The half-sent line and the unread replies end in a closed connection, not in memory
  // that grows without bound.
  EXPECT_TRUE(staysMidLine.waitClosed(10000));
  EXPECT_TRUE(neverReads.waitClosed(10000));
  LineClient after(port());
  ASSERT_TRUE(after.open());
  EXPECT_EQ(loadOver(after, "02").at(0), QVariant("02"));
  EXPECT_EQ(storedParameters(), before);
}

TEST_P(ServerTest, TwoServersOnOneDatabaseServeTheSameRecords) {
  // A local object, so this server is stopped at the end of the test body, before TearDown stops
  // the first one. The clients are declared later and are therefore destroyed earlier.
  TestServer second(locationText());
  LineClient viaFirst(port());
  LineClient viaSecond(second.port());
  ASSERT_TRUE(viaFirst.open());
  ASSERT_TRUE(viaSecond.open());

  // Serves as the original record in both saves below. The first save matches what is stored; by
  // the time of the second, column 3 holds 2500.75 and the original no longer matches.
  const wire::Row loadedByBoth = loadOver(viaFirst, "02");
  EXPECT_EQ(loadOver(viaSecond, "02"), loadedByBoth);
  wire::Row changed = loadedByBoth;
  changed[kMinimumColumn] = 2500.75;
  ASSERT_TRUE(
      viaFirst.result("SetParamEmpresa", {deltaPacket({modified(loadedByBoth, changed)})}).ok);
  EXPECT_EQ(loadOver(viaSecond, "02").at(kMinimumColumn), QVariant(2500.75));

  // The second server's user still holds the old record: its save is refused.
  wire::Row stale = loadedByBoth;
  stale[kMinimumColumn] = 1.0;
  const wire::ServerResult refused =
      viaSecond.result("SetParamEmpresa", {deltaPacket({modified(loadedByBoth, stale)})});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message,
            "O registro de parâmetros da empresa 02 foi alterado por outro usuário. Carregue a "
            "empresa novamente.");
  // Still the value of the first save: the refused 1.0 left no trace.
  EXPECT_EQ(loadOver(viaFirst, "02").at(kMinimumColumn), QVariant(2500.75));

  // A new company saved through the second is read back through the first.
  ASSERT_TRUE(viaSecond.result("SetParamEmpresa", {deltaPacket({inserted(validRecord("05"))})}).ok);
  EXPECT_EQ(loadOver(viaFirst, "05").at(2), QVariant("a.999.99"));
}

TEST_P(ServerTest, ConcurrentSavesOfOneLoadedRecordLetExactlyOneThrough) {
  TestServer second(locationText());
  // Loaded once and shared by all threads, which only read it. Every save thus claims the same
  // original, and whichever is stored first makes the others outdated.
  const wire::Row loaded = [&] {
    LineClient client(port());
    EXPECT_TRUE(client.open());
    return loadOver(client, "03");
  }();
  constexpr int kClients = 8;
  std::atomic<int> saved{0}, conflicts{0}, others{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      // Odd clients use the second server and even ones the first, four on each. The conflict
      // therefore has to be detected through the database, since the two servers have separate
      // connections.
      LineClient client(i % 2 ? second.port() : port());
      // A client that can't open counts nowhere. The test still notices, because the conflicts
      // then fall short of 7 or no save succeeds.
      if (!client.open()) return;
      wire::Row changed = loaded;
      // Values run from 1000 to 1007, all different, so a late save can't pass by happening to
      // match what is already stored.
      changed[kMinimumColumn] = 1000.0 + i;
      const wire::ServerResult result =
          client.result("SetParamEmpresa", {deltaPacket({modified(loaded, changed)})});
      if (result.ok)
        ++saved;
      else if (result.message.contains("alterado por outro usuário"))
        ++conflicts;
      else
        ++others;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(conflicts, kClients - 1);
  EXPECT_EQ(others, 0);
}

// Takes the values by copy because it sorts them. With 200 values, p = 0.5 picks index 100 and p =
// 0.99 picks index 198, the second largest; the `min` keeps p = 1 inside the list. An empty list
// makes `at()` throw.
double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values.at(std::min(values.size() - 1, size_t(p * double(values.size()))));
}

TEST_P(ServerTest, NewClientIsServedPromptlyWhileThreeHundredConnectionsFlood) {
  Flood flood(port(), 150, 150, encodeRequest(0, "open", {kParametroGestaoServerName}),
              request("GetEmpresa", {"01"}));
  // Measuring starts only after more than 3000 replies, about ten per connection on average, so
  // the timings aren't taken while the flood is still building up.
  ASSERT_TRUE(eventually([&] { return flood.repliesRead() > 3000; }, 20000))
      << "the flood did not start";
  std::vector<double> connectMs, openMs, loadMs;
  for (int i = 0; i < 200; ++i) {
    // Every round uses a new client and times three steps separately. The timer starts before the
    // LineClient is constructed, so the first figure includes connecting.
    QElapsedTimer timer;
    timer.start();
    LineClient client(port());
    ASSERT_TRUE(client.connected());
    connectMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    timer.restart();
    ASSERT_TRUE(client.open());
    openMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    timer.restart();
    ASSERT_TRUE(client.result("GetEmpresa", {"02"}).ok);
    loadMs.push_back(double(timer.nsecsElapsed()) / 1e6);
  }
  // The flood went on all along.
  const qint64 repliesBefore = flood.repliesRead();
  EXPECT_TRUE(eventually([&] { return flood.repliesRead() > repliesBefore; }, 5000));
  std::printf(
      "under flood, p50/p99 ms: connect %.2f/%.2f, open %.2f/%.2f, GetEmpresa %.2f/%.2f;"
      " %lld flood replies, %lld dropped flooders\n",
      percentile(connectMs, 0.5), percentile(connectMs, 0.99), percentile(openMs, 0.5),
      percentile(openMs, 0.99), percentile(loadMs, 0.5), percentile(loadMs, 0.99),
      qlonglong(flood.repliesRead()), qlonglong(flood.drops()));
  // Alone on a machine these stay far under 100 ms (docs/operations.md has figures); the
  // bound leaves room for a test run that shares two cores with others (a loaded machine has
  // shown 1.35 s once). A worker that serves a connection's whole backlog before the next
  // one's took 3.5 to 18 s here.
  constexpr double kBoundMs = 2000;
  // With 200 samples the 99th percentile leaves out the single slowest one, so one hiccup of the
  // machine doesn't fail the test.
  EXPECT_LT(percentile(connectMs, 0.99), kBoundMs);
  EXPECT_LT(percentile(openMs, 0.99), kBoundMs);
  EXPECT_LT(percentile(loadMs, 0.99), kBoundMs);
}

TEST_P(ServerTest, HalfClosedSessionsGetEveryReply) {
  constexpr int kSessions = 50;
  constexpr int kReads = 6;
  const wire::Row loaded = [&] {
    LineClient client(port());
    EXPECT_TRUE(client.open());
    return loadOver(client, "01");
  }();
  wire::Row changed = loaded;
  changed[kMinimumColumn] = 4321.5;
  std::vector<std::unique_ptr<LineClient>> sessions;
  for (int i = 0; i < kSessions; ++i) {
    auto session = std::make_unique<LineClient>(port());
    ASSERT_TRUE(session->connected());
    QByteArray requests = encodeRequest(0, "open", {kParametroGestaoServerName});
    // Ids 1 to 6 alternate between GetEmpresa (odd) and GetTipoForn (even). With "open" as id 0
    // and the save as id 7, the ids number the requests in the order they are sent.
    for (int call = 1; call <= kReads; ++call)
      requests += encodeRequest(call, call % 2 ? "GetEmpresa" : "GetTipoForn",
                                call % 2 ? QJsonArray{"02"} : QJsonArray{"", "T"});
    // The first session also saves: its reply must come although the client has ended its
    // side of the stream before the save ran.
    if (i == 0)
      requests +=
          encodeRequest(kReads + 1, "SetParamEmpresa", {deltaPacket({modified(loaded, changed)})});
    session->sendRaw(requests);
    // Ends only the sending direction; the client can still read. The server must not take the end
    // of input as a reason to drop requests it has received but not yet answered.
    session->shutdownWrite();
    sessions.push_back(std::move(session));
  }
  int complete = 0;
  for (int i = 0; i < kSessions; ++i) {
    SCOPED_TRACE(i);
    // 6 reads and the open make 7 replies; the first session has the save as well and expects 8.
    const int expected = kReads + 1 + (i == 0 ? 1 : 0);
    int replies = 0;
    while (const std::optional<Reply> reply = sessions[i]->reply()) {
      EXPECT_FALSE(reply->isError) << reply->errorMessage.toStdString();
      // The reply count doubles as the expected id, so this catches lost, repeated and reordered
      // replies at once.
      EXPECT_EQ(reply->id, QJsonValue(replies));
      // Only the first session reaches id 7. A refused save would also arrive as a reply without
      // an RPC error, so the result inside it has to be checked too.
      if (reply->id == QJsonValue(kReads + 1)) {
        EXPECT_TRUE(wire::decodeServerResult(reply->result.toObject()).ok);
      }
      ++replies;
    }
    EXPECT_EQ(replies, expected);
    EXPECT_TRUE(sessions[i]->waitClosed());
    if (replies == expected) ++complete;
  }
  EXPECT_EQ(complete, kSessions);
  LineClient client(port());
  ASSERT_TRUE(client.open());
  EXPECT_EQ(loadOver(client, "01").at(kMinimumColumn), QVariant(4321.5));
}

TEST_P(ServerTest, HistoryNamesTheUserTheClientReportedAndItsAddress) {
  // With the name the client reports at "open", and without one.
  for (const QString& user : {QString("maria"), QString()}) {
    SCOPED_TRACE(user.toStdString());
    LineClient client(port());
    const QJsonArray openParams =
        user.isEmpty() ? QJsonArray{kParametroGestaoServerName}
                       : QJsonArray{kParametroGestaoServerName, QJsonObject{{"user", user}}};
    ASSERT_FALSE(client.call("open", openParams).isError);
    const wire::Row loaded = loadOver(client, "02");
    wire::Row changed = loaded;
    changed[kMinimumColumn] = loaded.at(kMinimumColumn).toDouble() + 1;
    ASSERT_TRUE(client.result("SetParamEmpresa", {deltaPacket({modified(loaded, changed)})}).ok);

    const wire::ServerResult history = client.result("GetHistorico", {"02"});
    ASSERT_TRUE(history.ok);
    const wire::Row newest = wire::decodeRecordSet(history.packet).rows.value(0);
    ASSERT_EQ(newest.size(), 8);  // the seven columns shown and the row's sequence
    EXPECT_EQ(newest.at(1), QVariant(user.isEmpty() ? QString("") : user));
    EXPECT_EQ(newest.at(2), QVariant("N"));
    EXPECT_TRUE(newest.at(3).toString().startsWith("127.0.0.1:"))
        << newest.at(3).toString().toStdString();
  }
  LineClient tooLong(port());
  EXPECT_EQ(
      tooLong.call("open", {kParametroGestaoServerName, QJsonObject{{"user", QString(65, 'x')}}})
          .errorCode,
      kInvalidParams);
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerTest, testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

}  // namespace
}  // namespace hoxtest
