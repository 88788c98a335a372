// The server's parts on both engines: the fixture module's server object served by a real
// server next to the parameter screen's, each found by its own registration; the checks that
// a method table makes before the handler; the gate that sees each call before it runs.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include "EngineFixture.h"
#include "appserver/net/RpcServer.h"
#include "appserver/parts/PartSetup.h"
#include "appserver/parts/ServerPartCatalog.h"
#include "modules/hox99901/shared/EcoRemote.h"
#include "support/LineClient.h"
#include "wire/Packet.h"
#include "wire/RpcFault.h"

namespace hoxtest {
namespace {

using namespace appserver;
namespace eco = hox99901::remote;

// Keeps the order of the registered parts, which the test below compares too.
QStringList partNames() {
  QStringList names;
  for (const ServerPart& part : registeredServerParts()) names.append(part.name);
  return names;
}

// Only the tests that call startServer() have a server; the others use the database or the
// registry directly.
class ServerPartsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    createSchema(true);
  }
  void TearDown() override {
    // The workers use the fixture's database, so the server is stopped and destroyed before the
    // base class takes that down.
    if (server_) server_->stop();
    server_.reset();
    EngineTest::TearDown();
  }
  quint16 startServer() {
    RpcServerOptions options;
    options.workerThreads = 2;
    // The objects and the worker hooks get the same provider, so the server's calls reach the
    // database that the test inspects. The port is asked for after start().
    server_ = std::make_unique<RpcServer>(serverObjectRegistry(registeredServerParts(), provider()),
                                          options, databaseWorkerHooks(provider()));
    server_->start();
    return server_->serverPort();
  }
  // Looks in the table itself, so a result that merely claims success is not enough.
  int storedEchoes(const QString& text) {
    return scalar("SELECT COUNT(*) FROM ECO WHERE TXECO = ?", {text}).toInt();
  }

  std::unique_ptr<RpcServer> server_;
};

TEST_P(ServerPartsTest, EachPartRegistersItself) {
  // Lists every part linked into the test program, in order; linking another one means extending
  // it.
  EXPECT_EQ(partNames(), QStringList({"HOX00400", "HOX99901"}));
  EXPECT_EQ(storage::partVersion(db(), "HOX99901"), 1);
}

TEST_P(ServerPartsTest, ARealServerServesTheFixtureNextToTheScreen) {
  const quint16 port = startServer();
  LineClient echo(port);
  // The name given on opening decides which server object this connection talks to. The second
  // client below gives none and reaches the parameter screen.
  ASSERT_TRUE(echo.open(eco::kServerName));
  // Accents and a dash beyond ASCII show that the text survives the protocol and the database in
  // both directions.
  const QString text = QStringLiteral("Olá, eco — ção");
  const wire::ServerResult stored = echo.result(eco::kGravaEco, {text});
  ASSERT_TRUE(stored.ok) << stored.message.toStdString();
  const wire::RecordSet records = wire::decodeRecordSet(stored.packet);
  ASSERT_EQ(records.fields.size(), 1);
  EXPECT_EQ(records.fields.at(0).name, "TXECO");
  ASSERT_EQ(records.rows.size(), 1);
  EXPECT_EQ(records.rows.at(0).at(0).toString(), text);
  EXPECT_EQ(storedEchoes(text), 1);

  LineClient screen(port);
  ASSERT_TRUE(screen.open());
  const wire::ServerResult company = screen.result("GetEmpresa", {"01"});
  ASSERT_TRUE(company.ok);
  EXPECT_EQ(wire::decodeRecordSet(company.packet).rows.size(), 1);
  // Each object has its own methods only.
  EXPECT_EQ(screen.call(eco::kGravaEco, {text}).errorCode, wire::rpc::kMethodNotFound);
  EXPECT_EQ(echo.call("GetEmpresa", {"01"}).errorCode, wire::rpc::kMethodNotFound);
}

TEST_P(ServerPartsTest, TheMethodTableChecksTheArgumentsBeforeTheHandler) {
  const quint16 port = startServer();
  LineClient echo(port);
  ASSERT_TRUE(echo.open(eco::kServerName));
  const QString longest(eco::kMaxEcoLength, QLatin1Char('x'));
  // The number of arguments is checked first, then the type, then the length. A JSON null counts
  // as an argument, so it fails by type and not by number. The last case is one character over the
  // limit of 200.
  struct Case {
    QJsonArray arguments;
    QString message;
  } cases[] = {
      {{}, "GravaEco takes 1 argument(s), got 0"},
      {{"a", "b"}, "GravaEco takes 1 argument(s), got 2"},
      {{5}, "GravaEco: argument 1 must be a string"},
      {{QJsonValue()}, "GravaEco: argument 1 must be a string"},
      {{longest + "x"}, "GravaEco: argument 1 must be a string of at most 200 characters"},
  };
  for (const Case& c : cases) {
    // Uses call() because an error reply is expected here, not a server result.
    const wire::rpc::Reply reply = echo.call(eco::kGravaEco, c.arguments);
    EXPECT_TRUE(reply.isError);
    EXPECT_EQ(reply.errorCode, wire::rpc::kInvalidParams);
    EXPECT_EQ(reply.errorMessage, c.message);
  }
  // An empty table shows that the handler did not run for any of the cases. The text of exactly
  // 200 characters then passes.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM ECO").toInt(), 0);
  ASSERT_TRUE(echo.result(eco::kGravaEco, {longest}).ok);
  EXPECT_EQ(storedEchoes(longest), 1);
}

// What a hook on the method table (rights per company, say) sees before a handler runs.
TEST_P(ServerPartsTest, TheGateSeesEachCallBeforeItsHandlerAndMayRefuseIt) {
  // Holds copies of what the gate was shown, so it can be checked after the calls have ended.
  struct Seen {
    QString object;
    QString method;
    Access access;
    QJsonArray arguments;
    QString user;
  };
  QList<Seen> seen;
  // The gate's answer decides: nullopt lets the handler run, while a JSON text becomes the reply
  // in its place. Here writes are refused and reads pass.
  const MethodGate gate = [&seen](const MethodCall& call) -> std::optional<wire::JsonText> {
    seen.append({call.object.name, call.method.name, call.method.access, call.arguments,
                 call.session.user});
    if (call.method.access == Access::Write)
      return wire::writeServerResult(wire::ServerResult::refused("Sem permissão."));
    return std::nullopt;
  };
  const ServerRegistry registry = serverObjectRegistry(registeredServerParts(), provider(), gate);
  SessionIdentity identity{"ana", true, "127.0.0.1:1"};

  // The registry holds factories, and calling one makes a module. It is used directly, without a
  // server or a socket.
  std::unique_ptr<RemoteDataModule> echo = (*registry.find(eco::kServerName))();
  // Has to come before the calls, since the gate reads the user from the session.
  echo->attachSession(identity);
  const wire::ServerResult refused =
      wire::decodeServerResult(echo->call(eco::kGravaEco, {"texto"}).toValue().toObject());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "Sem permissão.");
  // The refusal came before the handler, so there is nothing to roll back.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM ECO").toInt(), 0);
  // Arguments that the table refuses never reach the gate.
  EXPECT_THROW(echo->call(eco::kGravaEco, {}), wire::RpcFault);

  std::unique_ptr<RemoteDataModule> screen = (*registry.find(kParametroGestaoServerName))();
  screen->attachSession(identity);
  EXPECT_TRUE(wire::decodeServerResult(screen->call("GetEmpresa", {"01"}).toValue().toObject()).ok);

  // Three calls were made but two are recorded: the one without arguments failed in the method
  // table first.
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen.at(0).object, eco::kServerName);
  EXPECT_EQ(seen.at(0).method, eco::kGravaEco);
  EXPECT_EQ(seen.at(0).access, Access::Write);
  EXPECT_EQ(seen.at(0).arguments, QJsonArray({"texto"}));
  EXPECT_EQ(seen.at(0).user, "ana");
  EXPECT_EQ(seen.at(1).method, "GetEmpresa");
  EXPECT_EQ(seen.at(1).access, Access::Read);
}

TEST_P(ServerPartsTest, EveryMethodOfTheScreenSaysWhetherItWrites) {
  for (const ServerPart& part : registeredServerParts())
    for (const ServerObject& object : part.objects)
      for (const Method& method : object.methods) {
        // The gate above relies on the access declared for a method, so one that writes but is
        // declared as a read would get past it. The prefix is the cross-check, and it works both
        // ways: a reading method declared as Write fails too. A writing method needs one of these
        // prefixes.
        const bool writes = method.name.startsWith("Set") || method.name.startsWith("Grava");
        EXPECT_EQ(method.access == Access::Write, writes) << method.name.toStdString();
      }
}

TEST(ServerPartsTestNoEngine, TwoObjectsOfOneNameAreRefused) {
  QList<ServerPart> parts = registeredServerParts();
  // The copy gets a part name of its own but keeps its objects, so the refusal is about the
  // objects' names and not the part's.
  parts.append(parts.first());
  parts.last().name = "OUTRA";
  hoxdb::ConnectionProvider connections(hoxdb::DatabaseLocation::parse("unused.db"));
  EXPECT_THROW(serverObjectRegistry(parts, connections), std::invalid_argument);
}

// The server serves whatever parts are linked into it: its own sources name none.
TEST(ServerPartsTestNoEngine, TheServerNamesNoModule) {
  QStringList modules;
  for (const QString& root : {QStringLiteral(HOX_SOURCE_DIR "/modules"),
                              QStringLiteral(HOX_SOURCE_DIR "/tests/modules")}) {
    QDirIterator folders(root, QDir::Dirs | QDir::NoDotAndDotDot);
    while (folders.hasNext()) modules.append(QFileInfo(folders.next()).fileName());
  }
  // Guards against a wrong source path: with an empty list of modules the search below would find
  // nothing and pass.
  ASSERT_TRUE(modules.contains("hox00400"));
  // Adds the part of each object's name after the first dot. A name without a dot would add an
  // empty text, which every file contains, and the test would fail.
  for (const ServerPart& part : registeredServerParts())
    for (const ServerObject& object : part.objects) modules.append(object.name.section('.', 1));
  QDirIterator files(QStringLiteral(HOX_SOURCE_DIR "/appserver"),
                     {"*.cpp", "*.h", "CMakeLists.txt", "*.cmake"}, QDir::Files,
                     QDirIterator::Subdirectories);
  // Counts the files read, so that a wrong folder, which yields none, fails at the end instead of
  // passing.
  int read = 0;
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    ++read;
    // Ignores case, because part names are written in capitals and the module folders in small
    // letters.
    for (const QString& module : modules)
      EXPECT_FALSE(text.contains(module, Qt::CaseInsensitive))
          << file.fileName().toStdString() << " names " << module.toStdString();
  }
  EXPECT_GT(read, 10);
}

// Covers the TEST_P tests; the two ServerPartsTestNoEngine tests need no database and run once.
INSTANTIATE_TEST_SUITE_P(Engines, ServerPartsTest,
                         testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

}  // namespace
}  // namespace hoxtest
