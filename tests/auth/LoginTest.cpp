// Login against the real RPC server on a loopback port, on both engines: what a client may do
// before and after a login, how wrong passwords and unknown users are refused, how repeated
// refusals slow down, what the user table keeps, and TLS on the server's port.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonObject>
#include <QStringList>

#include "AuthTestSupport.h"
#include "appserver/EngineFixture.h"
#include "appserver/RdmSupport.h"
#include "appserver/auth/GrantStore.h"
#include "appserver/auth/PasswordHash.h"
#include "appserver/auth/UserStore.h"
#include "common/LogCapture.h"
#include "support/LineClient.h"

namespace hoxtest {
namespace {

using appserver::auth::UserError;
using appserver::auth::UserStore;
using namespace wire::rpc;

// The module name that a client passes as the first parameter of "open".
const QString kModule = QStringLiteral("HOX00400.rdmParametroGestao");
const QString kPassword = QStringLiteral("correct horse 42");

// Gives each test a fresh schema with the user "ana", on the engine the test is run for. The
// server is not started here, because the tests want it with different settings.
class LoginTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function. Without this
    // check the lines below would go on with a database that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    createSchema(true);
    // "ana" may change every company, so no call in these tests fails for want of a right. The
    // user comes before the grant, as a grant to an unknown user throws.
    users().add("ana", kPassword.toUtf8());
    appserver::auth::GrantStore(db()).grant("ana", "*", appserver::Right::Alterar);
  }
  void TearDown() override {
    // The server goes first, since it works on the database that the base class then takes down.
    server_.reset();
    EngineTest::TearDown();
  }
  // A store on the test's own database handle. Changes made through it reach a running server only
  // by way of the database, as they would from another program.
  UserStore users() { return UserStore(db()); }
  void startServer(AuthServerSetup setup = {}) {
    // Must run before port() is used, which has no server to ask until then.
    server_ = std::make_unique<AuthTestServer>(locationText(), setup);
  }
  quint16 port() const { return server_->port(); }

  std::unique_ptr<AuthTestServer> server_;
};

TEST_P(LoginTest, CallsBeforeALoginAreRefusedUntilTheUserLogsIn) {
  startServer();
  LineClient client(port());
  ASSERT_TRUE(client.connected());
  for (const QString& method : {QStringLiteral("open"), QStringLiteral("GetEmpresa")}) {
    SCOPED_TRACE(method.toStdString());
    // Each method gets parameters that fit it, the module for "open" and a company for
    // "GetEmpresa", so the refusal can only be about the missing login.
    const Reply refused = client.call(method, {method == "open" ? kModule : "01"});
    ASSERT_TRUE(refused.isError);
    EXPECT_EQ(refused.errorCode, kAuthenticationRequired);
    EXPECT_EQ(refused.errorMessage, "authentication required");
  }
  const Reply login = client.call("login", {"ana", kPassword});
  ASSERT_FALSE(login.isError) << login.errorMessage.toStdString();
  // Compares the whole object, so a field added to the reply of a login would fail here.
  EXPECT_EQ(login.result.toObject(), (QJsonObject{{"user", "ana"}}));
  ASSERT_TRUE(client.open());
  EXPECT_TRUE(client.result("GetEmpresa", {"01"}).ok);
  // One login per connection, before open.
  EXPECT_EQ(client.call("login", {"ana", kPassword}).errorCode, kInvalidRequest);
}

TEST_P(LoginTest, WrongPasswordAndUnknownUserGetTheSameRefusalAndTheLogKeepsNoPassword) {
  startServer();
  LogCapture log;
  LineClient client(port());
  const Reply wrongPassword = client.call("login", {"ana", "not the password"});
  const Reply unknownUser = client.call("login", {"nobody", kPassword});
  // Both replies must match in code and in text; a difference would tell a client which user names
  // exist.
  for (const Reply& reply : {wrongPassword, unknownUser}) {
    ASSERT_TRUE(reply.isError);
    EXPECT_EQ(reply.errorCode, kInvalidCredentials);
    EXPECT_EQ(reply.errorMessage, "invalid credentials");
  }
  // Malformed logins are faults of the request, not refusals of the credentials.
  EXPECT_EQ(client.call("login", {"ana"}).errorCode, kInvalidParams);
  // The first call lacks the password, this one sends a number where text is expected.
  EXPECT_EQ(client.call("login", {"ana", 42}).errorCode, kInvalidParams);
  // Still a session that needs a login; the right password opens it.
  EXPECT_EQ(client.call("open", {kModule}).errorCode, kAuthenticationRequired);
  // The same connection is used throughout: neither the refusals nor the malformed calls may have
  // closed it or used up its one login.
  EXPECT_FALSE(client.call("login", {"ana", kPassword}).isError);
  EXPECT_TRUE(client.open());

  // Read after the successful login as well, so the check for kPassword covers both its use with
  // an unknown user and its use by "ana".
  const QString text = log.all();
  EXPECT_TRUE(text.contains("login refused for user \"ana\"")) << text.toStdString();
  EXPECT_TRUE(text.contains("login refused for user \"nobody\"")) << text.toStdString();
  EXPECT_TRUE(text.contains("logged in as ana")) << text.toStdString();
  EXPECT_FALSE(text.contains("not the password")) << text.toStdString();
  EXPECT_FALSE(text.contains(kPassword)) << text.toStdString();
}

TEST_P(LoginTest, ARemovedUserOrAReplacedPasswordNoLongerLogsIn) {
  startServer();
  {
    LineClient client(port());
    EXPECT_FALSE(client.call("login", {"ana", kPassword}).isError);
  }
  // Changed in the database while the server runs: the next login must go by the new password
  // without a restart.
  users().setPassword("ana", "new secret");
  {
    // A new client, because a connection takes only one successful login. A refused one does not
    // count, so the same client can go on to the new password.
    LineClient client(port());
    EXPECT_EQ(client.call("login", {"ana", kPassword}).errorCode, kInvalidCredentials);
    EXPECT_FALSE(client.call("login", {"ana", "new secret"}).isError);
  }
  users().remove("ana");
  LineClient client(port());
  EXPECT_EQ(client.call("login", {"ana", "new secret"}).errorCode, kInvalidCredentials);
}

TEST_P(LoginTest, SavesRecordTheUserALoginVerifiedWhateverTheClientReports) {
  startServer();
  LineClient client(port());
  ASSERT_FALSE(client.call("login", {"ana", kPassword}).isError);
  // The client claims to be "mallory" when it opens the module, after a login verified as "ana".
  // The history must follow the login.
  ASSERT_FALSE(client.call("open", {kModule, QJsonObject{{"user", "mallory"}}}).isError);
  const wire::ServerResult loaded = client.result("GetEmpresa", {"01"});
  ASSERT_TRUE(loaded.ok);
  const wire::Row original = wire::decodeRecordSet(loaded.packet).rows.value(0);
  // The delta carries the row as loaded and as changed, so the original is kept untouched beside
  // the copy.
  wire::Row changed = original;
  changed[3] = 123.25;  // VRMINDEPBEM
  ASSERT_TRUE(client.result("SetParamEmpresa", {deltaPacket({modified(original, changed)})}).ok);
  // Joins the recorded user and the verified flag into one value, so a single comparison covers
  // both: "ana/S" fails if either the name or the flag is wrong.
  EXPECT_EQ(scalar("SELECT NMUSUARIO || '/' || IDVERIFICADO FROM PARAMEMPRESAHIST"
                   " WHERE CDEMPRESA = '01' AND NMCAMPO = 'VRMINDEPBEM'")
                .toString(),
            "ana/S");
}

TEST_P(LoginTest, WithoutRequiredLoginTheModuleOpensDirectlyAndLoginStillChecks) {
  startServer({.loginRequired = false});
  LineClient client(port());
  // A refused login does no harm to the session here: the same connection then opens the module
  // without any login.
  EXPECT_EQ(client.call("login", {"ana", "wrong"}).errorCode, kInvalidCredentials);
  ASSERT_TRUE(client.open());
  EXPECT_TRUE(client.result("GetEmpresa", {"01"}).ok);
}

// Needs no server: it works on the store and the hash functions directly.
TEST_P(LoginTest, TheUserTableKeepsSaltedHashesOnly) {
  users().add("bruno", kPassword.toUtf8());
  EXPECT_EQ(users().names(), (QStringList{"ana", "bruno"}));
  // The dereference relies on the user being there; both were added above or in SetUp.
  const QString ana = *users().passwordHash("ana");
  const QString bruno = *users().passwordHash("bruno");
  EXPECT_TRUE(ana.startsWith("$argon2id$")) << ana.toStdString();
  EXPECT_NE(ana, bruno);  // same password, different salt
  EXPECT_FALSE(ana.contains(kPassword));
  EXPECT_TRUE(appserver::auth::verifyPassword(ana, kPassword.toUtf8()));
  // Only the last digit differs from the right password. The next line shows that text which is no
  // hash at all gives false, not an exception.
  EXPECT_FALSE(appserver::auth::verifyPassword(ana, "correct horse 43"));
  EXPECT_FALSE(appserver::auth::verifyPassword("not a hash", kPassword.toUtf8()));

  // A duplicate name, and a change or removal of a user who does not exist, throw instead of
  // passing silently.
  EXPECT_THROW(users().add("ana", "other"), UserError);
  EXPECT_THROW(users().setPassword("carla", "x"), UserError);
  EXPECT_THROW(users().remove("carla"), UserError);
  for (const char* badName : {"", "two words", "tab\tname"})
    EXPECT_THROW(users().add(badName, "x"), UserError) << badName;
  // A name of 65 characters is too long. Together with the loop above, names that are empty or
  // hold a space or tab are refused too.
  EXPECT_THROW(users().add(QString(65, 'a'), "x"), UserError);
  // The same list as before the failed calls: none of them left a user behind or took one away.
  EXPECT_EQ(users().names(), (QStringList{"ana", "bruno"}));
}

// Runs each LoginTest once per engine. LoginTransportTest is a suite of its own, so its tests are
// not repeated here.
INSTANTIATE_TEST_SUITE_P(Engines, LoginTest, testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

// The throttle and TLS do not depend on the engine.
class LoginTransportTest : public LoginTest {};

TEST_P(LoginTransportTest, TheTenthRefusalInARowWaitsNoticeablyLongerThanTheFirst) {
  // Small limits keep the test short while the tenth delay still stands out: from 10 ms at the
  // first refusal up to at most 1500 ms.
  startServer({.throttle = {.firstDelayMs = 10, .maxDelayMs = 1500}});
  LineClient client(port());
  QList<qint64> waits;
  for (int attempt = 1; attempt <= 10; ++attempt) {
    QElapsedTimer timer;
    timer.start();
    // Odd attempts name "ana", even ones "nobody". Counted per user, the tenth would be only the
    // fifth for "nobody"; the long wait must come from counting by address.
    const Reply reply = client.call("login", {attempt % 2 ? "ana" : "nobody", "guess"});
    waits.append(timer.elapsed());
    ASSERT_EQ(reply.errorCode, kInvalidCredentials);
  }
  // The tenth is held back 1.5 s more than the first; half of that is a generous margin.
  EXPECT_GT(waits.last(), waits.first() + 750) << waits.first() << " " << waits.last();

  // A success forgets the address: the next refusal is quick again.
  EXPECT_FALSE(client.call("login", {"ana", kPassword}).isError);
  // A new connection, since the first has used its login, but from the same address. Had the count
  // survived the success, this refusal would wait as long as the tenth.
  LineClient next(port());
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(next.call("login", {"ana", "guess"}).errorCode, kInvalidCredentials);
  // With a tenth wait of 1550 ms, for example, this one must be over in less than 800 ms.
  EXPECT_LT(timer.elapsed(), waits.last() - 750);
}

TEST_P(LoginTransportTest, PlainTextOnTheTlsPortIsClosedAtOnce) {
  TestCertificates certificates;
  ASSERT_TRUE(certificates.ok());
  startServer({.tls = &certificates});
  LineClient client(port());
  // The plain TCP connection succeeds even on a TLS port; the server can tell the client is wrong
  // only from the bytes that follow.
  ASSERT_TRUE(client.connected());
  client.sendRaw(R"({"jsonrpc":"2.0","id":1,"method":"open","params":["x"]})"
                 "\n");
  // Allows up to 3 seconds for the close. A server that went on waiting for a handshake would fail
  // here.
  EXPECT_TRUE(client.waitClosed(3000));
}

// The suite gets SQLite alone, so the slow throttle test runs once and not per engine.
INSTANTIATE_TEST_SUITE_P(Sqlite, LoginTransportTest, testing::Values(Engine::Sqlite), engineName);

}  // namespace
}  // namespace hoxtest
