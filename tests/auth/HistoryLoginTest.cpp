// Who the history names when the server requires login, on both engines: the user who logged
// in, marked verified, whatever name the client reports when it opens its server object.

#include <gtest/gtest.h>

#include <QJsonObject>

#include "AuthTestSupport.h"
#include "appserver/EngineFixture.h"
#include "appserver/RdmSupport.h"
#include "appserver/auth/GrantStore.h"
#include "appserver/auth/UserStore.h"
#include "support/LineClient.h"

namespace hoxtest {
namespace {

class HistoryLoginTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A skip or fatal failure in the base only returns from the base's SetUp, so without this
    // check the code below would go on without a database.
    if (IsSkipped() || HasFatalFailure()) return;
    createSchema(true);
    appserver::auth::UserStore(db()).add("ana", QByteArray("correct horse 42"));
    appserver::auth::GrantStore(db()).grant("ana", "*", appserver::Right::Alterar);
    server_ = std::make_unique<AuthTestServer>(locationText(), AuthServerSetup{});
  }
  void TearDown() override {
    // The server goes before the base class clears up the database it is connected to.
    server_.reset();
    EngineTest::TearDown();
  }

  std::unique_ptr<AuthTestServer> server_;
};

TEST_P(HistoryLoginTest, TheLoggedInUserIsRecordedVerifiedWhateverTheClientReports) {
  LineClient client(server_->port());
  ASSERT_FALSE(client.call("login", {"ana", "correct horse 42"}).isError);
  ASSERT_FALSE(
      client.call("open", {kParametroGestaoServerName, QJsonObject{{"user", "mallory"}}}).isError);
  const wire::ServerResult loaded = client.result("GetEmpresa", {"02"});
  ASSERT_TRUE(loaded.ok);
  const wire::Row original = wire::decodeRecordSet(loaded.packet).rows.value(0);
  wire::Row changed = original;
  changed[3] = 321.0;  // VRMINDEPBEM
  ASSERT_TRUE(client.result("SetParamEmpresa", {deltaPacket({modified(original, changed)})}).ok);

  const wire::ServerResult history = client.result("GetHistorico", {"02"});
  ASSERT_TRUE(history.ok);
  const wire::Row newest = wire::decodeRecordSet(history.packet).rows.value(0);
  ASSERT_EQ(newest.size(), 8);  // the seven columns shown and the row's sequence
  EXPECT_EQ(newest.at(1), QVariant("ana"));
  EXPECT_EQ(newest.at(2), QVariant("S"));
  EXPECT_EQ(newest.at(4), QVariant("VRMINDEPBEM"));
}

// Runs the test once per engine, with the engine's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, HistoryLoginTest,
                         testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

}  // namespace
}  // namespace hoxtest
