// A stranger against the real RPC server with login required: no way around the schedule of
// login attempts (another connection, another address, a notification, the right password),
// no flood of logins that starves the logged-in users, no slot held by someone who never
// logs in, and TLS that neither hangs on a silent handshake nor loses replies on a bare TCP
// close. Loopback addresses 127.0.0.2 and up stand for other client machines.

#include <gtest/gtest.h>

#include <QDir>
#include <sys/socket.h>

#include "AuthTestSupport.h"
#include "appserver/EngineFixture.h"
#include "appserver/RdmSupport.h"
#include "appserver/auth/GrantStore.h"
#include "appserver/auth/UserStore.h"
#include "common/LogCapture.h"
#include "support/LineClient.h"

namespace hoxtest {
namespace {

using namespace wire::rpc;

const QString kModule = QStringLiteral("HOX00400.rdmParametroGestao");
const QString kPassword = QStringLiteral("correct horse 42");

QHostAddress machine(int n) {
  return QHostAddress(QStringLiteral("127.0.0.%1").arg(n));
}

// Descriptors this process holds open now.
int openDescriptors() {
  return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

class LoginAbuseTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    createSchema(true);
    appserver::auth::UserStore(db()).add("ana", kPassword.toUtf8());
    appserver::auth::UserStore(db()).add("bruno", kPassword.toUtf8());
    appserver::auth::UserStore(db()).add("carla", kPassword.toUtf8());
    appserver::auth::GrantStore(db()).grant("ana", "01", appserver::Right::Consultar);
  }
  void TearDown() override {
    server_.reset();
    EngineTest::TearDown();
  }
  void startServer(AuthServerSetup setup) {
    server_ = std::make_unique<AuthTestServer>(locationText(), setup);
  }
  quint16 port() const { return server_->port(); }

  std::unique_ptr<AuthTestServer> server_;
};

// A penalty far longer than any test waits: an attempt that must wait for it shows as no
// reply within a short look, however loaded the machine.
const appserver::auth::ThrottlePolicy kLongPenalty{
    .firstDelayMs = 60000, .maxDelayMs = 60000, .maxWaitMs = 60000};
constexpr int kLookMs = 1500;

TEST_P(LoginAbuseTest, DuringAPenaltyNoFormOfLoginIsDecided) {
  startServer({.throttle = kLongPenalty});
  LineClient first(port(), 5000, {.from = machine(2)});
  ASSERT_EQ(first.call("login", {"ana", "guess"}).errorCode, kInvalidCredentials);

  struct Case {
    const char* what;
    QHostAddress from;
    QString user;
    QString password;
  } cases[] = {
      {"the right password from the same address", machine(2), "bruno", kPassword},
      {"the right password for the same user from another address", machine(3), "ana", kPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineClient client(port(), 5000, {.from = c.from});
    client.send(1, "login", {c.user, c.password});
    EXPECT_FALSE(client.reply(kLookMs)) << "decided during the penalty";
  }
  // A notification: refused unchecked, with a reply; the session is still not logged in.
  LineClient notifying(port(), 5000, {.from = machine(4)});
  notifying.sendRaw(R"({"jsonrpc":"2.0","method":"login","params":["bruno","correct horse 42"]})"
                    "\n");
  const std::optional<Reply> refused = notifying.reply();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->errorCode, kInvalidRequest);
  EXPECT_TRUE(refused->id.isNull());
  EXPECT_EQ(notifying.call("open", {kModule}).errorCode, kAuthenticationRequired);

  // Another user from another address is not held back.
  LineClient other(port(), 5000, {.from = machine(5)});
  EXPECT_FALSE(other.call("login", {"carla", kPassword}).isError);
}

TEST_P(LoginAbuseTest, AttemptsOnManyConnectionsAreDecidedOneAfterTheOther) {
  // After a refusal, guesses sent at once on many connections are queued one interval apart,
  // each interval the one that a refusal of the guess ahead would bring, not run side by
  // side; those that would wait too long are turned away unchecked.
  struct Case {
    const char* what;
    appserver::auth::ThrottlePolicy throttle;
    int guesses;
    int turnedAway;
  };
  const QList<Case> cases = {
      // Waits of 10 and 20 s; the other eight would wait longer than 25 s.
      {"a fixed interval", {.firstDelayMs = 10000, .maxDelayMs = 10000, .maxWaitMs = 25000}, 10, 8},
      // The first waits 10 s; the next would wait 10 + 20 s, as after a second refusal.
      {"a doubling interval", {.firstDelayMs = 10000, .maxDelayMs = 80000, .maxWaitMs = 25000}, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startServer({.throttle = c.throttle});
    LineClient first(port(), 5000, {.from = machine(6)});
    ASSERT_EQ(first.call("login", {"ana", "guess"}).errorCode, kInvalidCredentials);
    std::vector<std::unique_ptr<LineClient>> guessers;
    for (int i = 0; i < c.guesses; ++i) {
      guessers.push_back(std::make_unique<LineClient>(port(), 5000, ClientSide{.from = machine(6)}));
      guessers.back()->send(1, "login", {"ana", QStringLiteral("guess %1").arg(i)});
    }
    int busy = 0;
    for (auto& guesser : guessers)
      if (std::optional<Reply> reply = guesser->reply(kLookMs)) {
        EXPECT_EQ(reply->errorCode, kLoginBusy);
        ++busy;
      }
    EXPECT_EQ(busy, c.turnedAway);
    guessers.clear();
    server_.reset();
  }
}

TEST_P(LoginAbuseTest, AttemptsOfOneUserAtOnceAreCheckedOneAtATimeThoseOfAnOfficeSideBySide) {
  // No refusal yet: guesses for one user sent at once on connections from five addresses are
  // checked one at a time, so the first refusal's penalty holds the others (they wait, or are
  // turned away unchecked); the users of one office logging in at once from one address are
  // all decided at once.
  struct Attempt {
    int machine;
    QString user;
    QString password;
  };
  struct Case {
    const char* what;
    QList<Attempt> attempts;
    int decidedAtOnce;
  };
  const QList<Case> cases = {
      {"guesses for one user from five addresses",
       {{20, "ana", "guess 1"}, {21, "ana", "guess 2"}, {22, "ana", "guess 3"},
        {23, "ana", "guess 4"}, {24, "ana", "guess 5"}},
       1},
      {"three users of one office",
       {{30, "ana", kPassword}, {30, "bruno", kPassword}, {30, "carla", kPassword}},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startServer({.throttle = kLongPenalty});
    std::vector<std::unique_ptr<LineClient>> clients;
    for (const Attempt& attempt : c.attempts)
      clients.push_back(
          std::make_unique<LineClient>(port(), 5000, ClientSide{.from = machine(attempt.machine)}));
    for (std::size_t i = 0; i < clients.size(); ++i)
      clients[i]->send(1, "login", {c.attempts[int(i)].user, c.attempts[int(i)].password});
    int decided = 0;
    for (auto& client : clients) {
      const std::optional<Reply> reply = client->reply(kLookMs);
      if (reply && reply->errorCode != kLoginBusy) ++decided;
    }
    EXPECT_EQ(decided, c.decidedAtOnce);
    clients.clear();
    server_.reset();
  }
}

TEST_P(LoginAbuseTest, AFloodOfLoginsIsTurnedAwayWhileALoggedInClientIsServed) {
  startServer({.throttle = {.firstDelayMs = 0, .maxDelayMs = 0},
               .checks = {.threads = 1, .queued = 2}});
  LineClient user(port());
  ASSERT_FALSE(user.call("login", {"ana", kPassword}).isError);
  ASSERT_TRUE(user.open());

  std::vector<std::unique_ptr<LineClient>> flood;
  for (int i = 0; i < 40; ++i)
    flood.push_back(std::make_unique<LineClient>(port(), 5000, ClientSide{.from = machine(10 + i)}));
  for (int i = 0; i < 40; ++i)
    flood[i]->send(1, "login", {QStringLiteral("user%1").arg(i), "guess"});
  EXPECT_TRUE(user.result("GetEmpresa", {"01"}).ok);
  int busy = 0;
  int refused = 0;
  for (auto& client : flood) {
    const std::optional<Reply> reply = client->reply(30000);
    ASSERT_TRUE(reply);
    if (reply->errorCode == kLoginBusy) ++busy;
    if (reply->errorCode == kInvalidCredentials) ++refused;
  }
  EXPECT_EQ(busy + refused, 40);
  EXPECT_GT(busy, 0);  // at most three checks were taken at once
  EXPECT_GE(refused, 3);
}

TEST_P(LoginAbuseTest, NoAttemptWaitsLongerThanTheReferenceClientWaitsForItsReply) {
  // Intervals of 15 s: the next guess would be decided 15 s on, the one after it 30 s on,
  // past the 30 s that the reference client waits before it gives up on the server.
  startServer({.throttle = {.firstDelayMs = 15000, .maxDelayMs = 15000}});
  LineClient first(port(), 5000, {.from = machine(12)});
  ASSERT_EQ(first.call("login", {"bruno", "guess"}).errorCode, kInvalidCredentials);
  LineClient held(port(), 5000, {.from = machine(12)});
  held.send(1, "login", {"bruno", "guess 2"});
  EXPECT_FALSE(held.reply(kLookMs));
  LineClient turnedAway(port(), 5000, {.from = machine(12)});
  turnedAway.send(1, "login", {"bruno", kPassword});
  const std::optional<Reply> reply = turnedAway.reply(kLookMs);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->errorCode, kLoginBusy);
}

TEST_P(LoginAbuseTest, ALoginThatTheScheduleHoldsIsAnsweredPastTheIdleTime) {
  // The server, not the client, makes the attempt wait: the connection is not idle meanwhile.
  startServer({.throttle = {.firstDelayMs = 1500, .maxDelayMs = 1500}, .idleTimeoutMs = 300});
  LineClient client(port(), 5000, {.from = machine(11)});
  ASSERT_EQ(client.call("login", {"carla", "guess"}).errorCode, kInvalidCredentials);
  const Reply held = client.call("login", {"carla", kPassword});
  EXPECT_FALSE(held.isError) << held.errorMessage.toStdString();
  EXPECT_TRUE(client.open());
  // Idle after the answer, it is closed as before.
  EXPECT_TRUE(client.waitClosed(10000));
}

TEST_P(LoginAbuseTest, LoginsTurnedAwayUncheckedLeaveAFewLogLinesWithTheirCount) {
  // Every attempt after the first refusal would wait longer than allowed: each is refused at
  // once, unchecked, as fast as a script sends them.
  startServer({.throttle = {.firstDelayMs = 60000, .maxDelayMs = 60000, .maxWaitMs = 30000}});
  LogCapture log;
  const struct {
    int from;
    QString user;
    int guesses;
    int lines;  // the 1st, 10th, 100th, ... of the row
  } cases[] = {{9, "ana", 1000, 4}, {10, "bruno", 30, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user.toStdString());
    LineClient client(port(), 5000, {.from = machine(c.from)});
    ASSERT_EQ(client.call("login", {c.user, "guess"}).errorCode, kInvalidCredentials);
    for (int i = 0; i < c.guesses; ++i)
      client.send(i + 2, "login", {i % 2 ? c.user : QStringLiteral("user%1").arg(i), "guess"});
    for (int i = 0; i < c.guesses; ++i) {
      const std::optional<Reply> reply = client.reply(10000);
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->errorCode, kLoginBusy);
    }
    const QString from = QStringLiteral("from %1: ").arg(machine(c.from).toString());
    EXPECT_EQ(log.count(from + "too many attempts wait already; not checked"), c.lines)
        << log.all().toStdString();
  }
  EXPECT_EQ(log.count("not checked (1000 refused without a check in a row from this address)"), 1);
  EXPECT_EQ(log.count("not checked (10 refused without a check in a row from this address)"), 2);
  EXPECT_EQ(log.count("invalid credentials (1 in a row)"), 2);
}

TEST_P(LoginAbuseTest, AStrangerHoldsNoSlot) {
  startServer({.loginTimeoutMs = 600, .maxConnectionsPerAddress = 3});
  {
    SCOPED_TRACE("never logs in");
    LineClient silent(port());
    EXPECT_TRUE(silent.waitClosed(10000));
  }
  {
    SCOPED_TRACE("one address holds at most three");
    std::vector<std::unique_ptr<LineClient>> held;
    for (int i = 0; i < 3; ++i)
      held.push_back(std::make_unique<LineClient>(port(), 5000, ClientSide{.from = machine(7)}));
    for (auto& client : held) EXPECT_FALSE(client->call("login", {"ana", kPassword}).isError);
    LineClient fourth(port(), 5000, {.from = machine(7)});
    EXPECT_TRUE(fourth.waitClosed(5000));
    LineClient elsewhere(port(), 5000, {.from = machine(8)});
    EXPECT_FALSE(elsewhere.call("login", {"ana", kPassword}).isError);
  }
}

TEST_P(LoginAbuseTest, BlankLinesDoNotKeepAConnectionPastTheIdleTime) {
  startServer({.idleTimeoutMs = 600});
  LineClient blank(port());
  ASSERT_FALSE(blank.call("login", {"ana", kPassword}).isError);
  bool closed = false;
  for (int i = 0; i < 200 && !closed; ++i) {
    blank.sendRaw("\n");
    closed = blank.waitClosed(100);
  }
  EXPECT_TRUE(closed);
}

TEST_P(LoginAbuseTest, ASilentTlsHandshakeIsClosedAndABareTcpCloseLosesNoReply) {
  TestCertificates certificates;
  ASSERT_TRUE(certificates.ok());
  startServer({.tls = &certificates, .handshakeTimeoutMs = 500});
  LineClient silent(port());
  EXPECT_TRUE(silent.waitClosed(10000));

  LineClient client(port(), 5000, {.tlsCaFile = certificates.caFile()});
  ASSERT_TRUE(client.connected());
  ASSERT_FALSE(client.call("login", {"ana", kPassword}).isError);
  ASSERT_TRUE(client.open());
  for (int i = 0; i < 20; ++i) client.send(100 + i, "GetEmpresa", {"01"});
  ASSERT_EQ(::shutdown(client.descriptor(), SHUT_WR), 0);  // a FIN, no TLS close
  for (int i = 0; i < 20; ++i) {
    const std::optional<Reply> reply = client.reply(10000);
    ASSERT_TRUE(reply) << "reply " << i << " lost";
    EXPECT_EQ(reply->id, Id(100 + i));
  }
  EXPECT_TRUE(client.waitClosed());
}

TEST_P(LoginAbuseTest, ATlsConnectionHoldsOneDescriptorOfTheServer) {
  TestCertificates certificates;
  ASSERT_TRUE(certificates.ok());
  startServer({.tls = &certificates});
  const int before = openDescriptors();
  std::vector<std::unique_ptr<LineClient>> clients;
  for (int i = 0; i < 20; ++i) {
    clients.push_back(std::make_unique<LineClient>(port(), 5000, ClientSide{.tlsCaFile = certificates.caFile()}));
    ASSERT_FALSE(clients.back()->call("login", {"ana", kPassword}).isError);
  }
  ASSERT_TRUE(eventually([&] { return server_->connectionCount() == 20; }));
  // The clients' own sockets and the server's: two per connection.
  EXPECT_LE(openDescriptors() - before, 2 * 20 + 4);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, LoginAbuseTest, testing::Values(Engine::Sqlite), engineName);

}  // namespace
}  // namespace hoxtest
