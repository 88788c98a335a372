// A user's own change of password through ChangePassword, against the real RPC server on
// both engines: the password rules, a wrong current password refused as a login is (and
// counted with the logins), and the new password in force at once.

#include <gtest/gtest.h>

#include "AuthTestSupport.h"
#include "appserver/EngineFixture.h"
#include "appserver/auth/UserStore.h"
#include "common/LogCapture.h"
#include "support/LineClient.h"

namespace hoxtest {
namespace {

using namespace wire::rpc;

const QString kPassword = QStringLiteral("correct horse 42");
const QString kNewPassword = QStringLiteral("battery staple 43");

// Every test here wants the default server settings, so the server starts in SetUp. The user has
// no grants: changing one's own password must not need any.
class PasswordChangeTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // When the base class skips or fails, no server is made; TearDown copes with that, as
    // resetting an empty pointer does nothing.
    if (IsSkipped() || HasFatalFailure()) return;
    createSchema(true);
    appserver::auth::UserStore(db()).add("contador", kPassword.toUtf8());
    server_ = std::make_unique<AuthTestServer>(locationText(), AuthServerSetup{});
  }
  void TearDown() override {
    server_.reset();
    EngineTest::TearDown();
  }
  // Uses a new connection each time, so the answer does not depend on what the test's own client
  // has done.
  bool logsIn(const QString& password) {
    LineClient client(server_->port());
    return !client.call("login", {"contador", password}).isError;
  }

  std::unique_ptr<AuthTestServer> server_;
};

TEST_P(PasswordChangeTest, ChangesThePasswordOfAUserWhoGivesTheCurrentOne) {
  LogCapture log;
  LineClient client(server_->port());
  // Allowed before a login: it checks the current password itself.
  const wire::ServerResult changed =
      client.result("ChangePassword", {"contador", kPassword, kNewPassword});
  EXPECT_TRUE(changed.ok) << changed.message.toStdString();
  // The client that made the change is still connected, and other connections already get the new
  // password and lose the old one.
  EXPECT_FALSE(logsIn(kPassword));
  EXPECT_TRUE(logsIn(kNewPassword));
  EXPECT_TRUE(log.all().contains("password of user \"contador\" changed from 127.0.0.1"));
  // The old password was also tried in the refused login above, so this covers that log line as
  // well as the change.
  EXPECT_FALSE(log.all().contains(kPassword));
  EXPECT_FALSE(log.all().contains(kNewPassword));
}

TEST_P(PasswordChangeTest, RefusesWhatTheRulesRefuseAndAWrongCurrentPassword) {
  struct Case {
    QString user;
    QString current;
    QString replacement;
    const char* message;
  };
  // "curta12" has 7 characters and "ação" 4, though 6 bytes in UTF-8. "Contador" has the 8 needed
  // and differs from the user name only in case, so that comparison ignores case. A wrong password
  // and an unknown user get the same text, which gives away no names.
  const QList<Case> cases = {
      {"contador", kPassword, "curta12", "A nova senha deve ter pelo menos 8 caracteres."},
      {"contador", kPassword, "ação", "A nova senha deve ter pelo menos 8 caracteres."},
      {"contador", kPassword, "Contador", "A nova senha não pode ser igual ao nome do usuário."},
      {"contador", "not the password", kNewPassword, "Usuário ou senha atual inválidos."},
      {"ninguem", kPassword, kNewPassword, "Usuário ou senha atual inválidos."},
  };
  // One client for all cases: a refused change must leave the connection usable for the next.
  LineClient client(server_->port());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement.toStdString() + " for " + c.user.toStdString());
    const wire::ServerResult refused =
        client.result("ChangePassword", {c.user, c.current, c.replacement});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, QString::fromUtf8(c.message));
  }
  // Still the old password after five refusals, so none of them stored anything.
  EXPECT_TRUE(logsIn(kPassword));
  // One parameter too few, then a number for the new password. These are errors of the call with a
  // code, while the cases above come back as results with a message for the user.
  for (const QJsonArray& malformed :
       {QJsonArray{"contador", kPassword}, QJsonArray{"contador", kPassword, 12345678}})
    EXPECT_EQ(client.call("ChangePassword", malformed).errorCode, kInvalidParams);
}

TEST_P(PasswordChangeTest, AWrongCurrentPasswordCountsWithTheRefusedLogins) {
  LogCapture log;
  LineClient client(server_->port());
  EXPECT_EQ(client.call("login", {"contador", "guess one"}).errorCode, kInvalidCredentials);
  EXPECT_FALSE(client.result("ChangePassword", {"contador", "guess two", kNewPassword}).ok);
  EXPECT_EQ(client.call("login", {"contador", "guess three"}).errorCode, kInvalidCredentials);
  const QString text = log.all();
  // The change waited its turn after the first refusal, and the login after it waited longer.
  for (const char* line :
       {"login refused for user \"contador\" from 127.0.0.1: invalid credentials (2 in a row)",
        "login of user \"contador\" from 127.0.0.1 waits",
        "login refused for user \"contador\" from 127.0.0.1: invalid credentials (3 in a row)"})
    EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
}

// Runs on both engines, as the change goes through the user table of each.
INSTANTIATE_TEST_SUITE_P(Engines, PasswordChangeTest,
                         testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

}  // namespace
}  // namespace hoxtest
