// Rights per company against the real RPC server on a loopback port, on both engines: each
// right against each method, "*" against a single company, a revoke under an open
// connection, what a refusal leaves stored and logged, GetDireitos, and everything allowed
// where no login is required.

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QRegularExpression>

#include "AuthTestSupport.h"
#include "appserver/EngineFixture.h"
#include "appserver/RdmSupport.h"
#include "appserver/auth/GrantStore.h"
#include "appserver/auth/UserStore.h"
#include "common/LogCapture.h"
#include "support/LineClient.h"

namespace hoxtest {
namespace {

using appserver::Right;
using appserver::auth::GrantStore;
using namespace wire::rpc;

// Shared by all users of these tests; they differ only in their grants.
const QString kPassword = QStringLiteral("correct horse 42");

// The whole text the user sees, company included, so a refusal that names the wrong company fails
// too.
QString readRefusal(const QString& company) {
  return QStringLiteral("Você não tem permissão para consultar os parâmetros da empresa %1.")
      .arg(company);
}
QString writeRefusal(const QString& company) {
  return QStringLiteral("Você não tem permissão para alterar os parâmetros da empresa %1.")
      .arg(company);
}

// Sets up five users with different grants, then compares what the server answers with what the
// database holds. The helpers read the database directly, so they work whatever the rights of the
// user under test.
class RightsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    createSchema(true);
    // A branch reader and a branch accountant of company 03, an auditor of every company, a
    // manager of every company, and a user without any grant.
    const struct {
      const char* user;
      const char* company;
      Right right;
    } grants[] = {{"leitor", "03", Right::Consultar},
                  {"contador", "03", Right::Alterar},
                  {"auditor", "*", Right::Consultar},
                  {"gerente", "*", Right::Alterar}};
    for (const auto& grant : grants) {
      // The user must be stored before the grant, which throws for an unknown name.
      appserver::auth::UserStore(db()).add(grant.user, kPassword.toUtf8());
      GrantStore(db()).grant(grant.user, grant.company, grant.right);
    }
    appserver::auth::UserStore(db()).add("visitante", kPassword.toUtf8());
  }
  void TearDown() override {
    server_.reset();
    EngineTest::TearDown();
  }
  // Left to the tests, so that one can alter grants before the server starts or run it without a
  // required login.
  void startServer(bool loginRequired = true) {
    server_ = std::make_unique<AuthTestServer>(locationText(),
                                               AuthServerSetup{.loginRequired = loginRequired});
  }
  // A client logged in as `user` with the module open.
  std::unique_ptr<LineClient> client(const QString& user) {
    auto client = std::make_unique<LineClient>(server_->port());
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failed login the client is still returned, and the test goes on to fail at its
    // calls.
    EXPECT_FALSE(client->call("login", {user, kPassword}).isError) << user.toStdString();
    EXPECT_TRUE(client->open());
    return client;
  }
  // The delta of a change of the company's minimum value, from its record as stored now.
  QJsonObject minimumChange(const QString& company, double minimum) {
    // Reads the record just before building the delta, so its original side matches the database
    // even after earlier saves of the same test.
    const wire::Row stored = storedRecord(company);
    wire::Row changed = stored;
    changed[3] = minimum;  // VRMINDEPBEM
    return deltaPacket({modified(stored, changed)});
  }
  wire::Row storedRecord(const QString& company) {
    // In the order of the record's fields, which is also that of paramRecord's parameters.
    // Position 3 is VRMINDEPBEM, the one that minimumChange replaces; a change of order here would
    // make it alter another field.
    const QVariantList values = {
        company,
        scalar("SELECT CDTIPOFORN FROM PARAMEMPRESA WHERE CDEMPRESA = ?", {company}),
        scalar("SELECT CDPICTBEM FROM PARAMEMPRESA WHERE CDEMPRESA = ?", {company}),
        scalar("SELECT VRMINDEPBEM FROM PARAMEMPRESA WHERE CDEMPRESA = ?", {company}),
        scalar("SELECT IDTPCALCDEPREC FROM PARAMEMPRESA WHERE CDEMPRESA = ?", {company}),
        scalar("SELECT NRDIAAQUIBEM FROM PARAMEMPRESA WHERE CDEMPRESA = ?", {company}),
        scalar("SELECT IDAGRUPCONTATIV FROM PARAMEMPRESA WHERE CDEMPRESA = ?", {company}),
        scalar("SELECT IDUSAPTRBAIX FROM PARAMEMPRESA WHERE CDEMPRESA = ?", {company}),
        scalar("SELECT IDAGRUPAITEM FROM PARAMEMPRESA WHERE CDEMPRESA = ?", {company})};
    return paramRecord(values[0].toString(), values[1], values[2], values[3], values[4], values[5],
                       values[6], values[7], values[8]);
  }
  double storedMinimum(const QString& company) {
    return scalar("SELECT VRMINDEPBEM FROM PARAMEMPRESA WHERE CDEMPRESA = ?", {company}).toDouble();
  }
  // Counts the rows of all companies, so a history row written for the wrong company is noticed as
  // well.
  int historyRows() { return scalar("SELECT COUNT(*) FROM PARAMEMPRESAHIST").toInt(); }

  std::unique_ptr<AuthTestServer> server_;
};

TEST_P(RightsTest, EachRightAgainstEachMethod) {
  startServer();
  enum Expect { Allowed, RefusedToRead, RefusedToWrite };
  struct Case {
    const char* user;
    const char* company;
    Expect read;   // GetEmpresa, GetMaskJaCad, GetHistorico
    Expect write;  // SetParamEmpresa
  };
  // The users with a grant on 03 are also tried on 01, to show that it ends there; those with "*"
  // are tried on both. Without the right to read, a save gets the refusal to write.
  const Case cases[] = {
      {"leitor", "03", Allowed, RefusedToWrite},
      {"leitor", "01", RefusedToRead, RefusedToWrite},
      {"contador", "03", Allowed, Allowed},
      {"contador", "01", RefusedToRead, RefusedToWrite},
      {"auditor", "01", Allowed, RefusedToWrite},
      {"auditor", "03", Allowed, RefusedToWrite},
      {"gerente", "01", Allowed, Allowed},
      {"gerente", "03", Allowed, Allowed},
      {"visitante", "03", RefusedToRead, RefusedToWrite},
  };
  // Raised by 1 for each case, refused or not, so every save carries a new value. On company 03
  // "contador" stores 703 in the third case and "gerente" 708 in the eighth; with a fixed number
  // the second save would change nothing.
  double minimum = 700;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " on " + c.company);
    const QString company = QString::fromLatin1(c.company);
    const std::unique_ptr<LineClient> session = client(c.user);
    // These three methods need the same right, to consult the company, and must refuse with the
    // same text.
    for (const char* method : {"GetEmpresa", "GetMaskJaCad", "GetHistorico"}) {
      SCOPED_TRACE(method);
      const wire::ServerResult read = session->result(method, {company});
      EXPECT_EQ(read.ok, c.read == Allowed);
      if (c.read != Allowed) {
        EXPECT_EQ(read.message, readRefusal(company));
      }
    }
    // Every logged-in user may look up the supplier types.
    EXPECT_TRUE(session->result("GetTipoForn", {"", "T"}).ok);

    // Read anew in each case, since the allowed saves before it have changed both the value and
    // the history.
    const double before = storedMinimum(company);
    const int historyBefore = historyRows();
    minimum += 1;
    const wire::ServerResult saved =
        session->result("SetParamEmpresa", {minimumChange(company, minimum)});
    if (c.write == Allowed) {
      EXPECT_TRUE(saved.ok) << saved.message.toStdString();
      EXPECT_EQ(storedMinimum(company), minimum);
      // One field changed, so exactly one row of history is added.
      EXPECT_EQ(historyRows(), historyBefore + 1);
    } else {
      EXPECT_FALSE(saved.ok);
      EXPECT_EQ(saved.message, writeRefusal(company));
      // The message alone would not do: a refused save must leave both the record and the history
      // as they were.
      EXPECT_EQ(storedMinimum(company), before);
      EXPECT_EQ(historyRows(), historyBefore);
    }
  }
}

TEST_P(RightsTest, ASaveNeedsTheRightOnTheCompanyOfEveryRecordOfItsChangeLog) {
  startServer();
  const std::unique_ptr<LineClient> session = client("contador");
  // 03 is the accountant's, 05 is not: the whole change log is refused.
  const wire::Row stored03 = storedRecord("03");
  wire::Row changed03 = stored03;
  changed03[3] = 999.0;
  // The permitted change comes first in the log, so a server that checked and stored record by
  // record would already have saved 03 when it reached 05.
  const QJsonObject delta =
      deltaPacket({modified(stored03, changed03), inserted(validRecord("05"))});
  const wire::ServerResult saved = session->result("SetParamEmpresa", {delta});
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.message, writeRefusal("05"));
  // 500 is the value from before the save, not the 999 sent; neither the permitted half nor its
  // history was kept.
  EXPECT_EQ(storedMinimum("03"), 500.0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM PARAMEMPRESA WHERE CDEMPRESA = '05'").toInt(), 0);
  EXPECT_EQ(historyRows(), 0);

  // A record moved from 03 to another company names that company too.
  wire::Row moved = stored03;
  // Field 0 is the company code. The original side names 03, which "contador" may change, so only
  // a check of the new side as well can refuse this with 01.
  moved[0] = QStringLiteral("01");
  EXPECT_EQ(session->result("SetParamEmpresa", {deltaPacket({modified(stored03, moved)})}).message,
            writeRefusal("01"));
}

TEST_P(RightsTest, ARevokedRightAppliesFromTheNextCallOnAnOpenConnection) {
  startServer();
  // This one session lasts for the whole test. There is no new login, so every change of right
  // must be seen by a call on a connection that is already open.
  const std::unique_ptr<LineClient> session = client("contador");
  ASSERT_TRUE(session->result("SetParamEmpresa", {minimumChange("03", 510)}).ok);

  // Down to reading: the open connection reads, and may no longer save.
  GrantStore(db()).grant("contador", "03", Right::Consultar);
  // A second grant for the same user and company replaces the first, here with a lesser right;
  // otherwise the save below would still pass.
  EXPECT_TRUE(session->result("GetEmpresa", {"03"}).ok);
  const wire::ServerResult refused = session->result("SetParamEmpresa", {minimumChange("03", 520)});
  EXPECT_EQ(refused.message, writeRefusal("03"));
  // The 510 of the first save stands; the refused 520 did not get through.
  EXPECT_EQ(storedMinimum("03"), 510.0);

  // Revoked altogether: nothing more of 03, but the lookup of supplier types.
  GrantStore(db()).revoke("contador", "03");
  // Without any grant on 03 even reading is refused, while the connection itself stays open for
  // the next calls.
  EXPECT_EQ(session->result("GetEmpresa", {"03"}).message, readRefusal("03"));
  EXPECT_TRUE(session->result("GetTipoForn", {"", "T"}).ok);

  // And given back.
  GrantStore(db()).grant("contador", "03", Right::Alterar);
  // minimumChange takes the stored 510 as the original, so this save goes from 510 to 530.
  EXPECT_TRUE(session->result("SetParamEmpresa", {minimumChange("03", 530)}).ok);
  EXPECT_EQ(storedMinimum("03"), 530.0);
}

TEST_P(RightsTest, ARefusalIsLoggedWithUserAddressAndCompany) {
  startServer();
  LogCapture log;
  const std::unique_ptr<LineClient> session = client("leitor");
  // One refusal of each kind: "leitor" may read 03 but not change it, and has nothing on 01.
  EXPECT_FALSE(session->result("SetParamEmpresa", {minimumChange("03", 1)}).ok);
  EXPECT_FALSE(session->result("GetEmpresa", {"01"}).ok);
  const QString text = log.all();
  // The client's port differs from run to run, so the pattern takes any digits there and fixes the
  // rest of the line: address, user, right, company and method.
  EXPECT_TRUE(text.contains(QRegularExpression(
      R"(127\.0\.0\.1:\d+ user "leitor" has no right to alterar company 03: SetParamEmpresa refused)")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression(
      R"(127\.0\.0\.1:\d+ user "leitor" has no right to consultar company 01: GetEmpresa refused)")))
      << text.toStdString();
}

TEST_P(RightsTest, GetDireitosTellsTheUserTheirGrantsAndTheirRightOnACompany) {
  // A second grant, so the list below has two rows with different rights.
  GrantStore(db()).grant("leitor", "05", Right::Alterar);
  startServer();
  const auto rows = [](const wire::ServerResult& result) {
    return wire::decodeRecordSet(result.packet).rows;
  };
  const std::unique_ptr<LineClient> reader = client("leitor");
  // Without a parameter the user's grants are listed as stored; with a company only the right on
  // that one is told. A company without any right is refused like a read.
  EXPECT_EQ(rows(reader->result("GetDireitos", {})),
            (QList<wire::Row>{{"03", "consultar"}, {"05", "alterar"}}));
  EXPECT_EQ(rows(reader->result("GetDireitos", {"03"})), (QList<wire::Row>{{"03", "consultar"}}));
  EXPECT_EQ(reader->result("GetDireitos", {"01"}).message, readRefusal("01"));

  // "*" and a company's own grant add up to the greater right.
  GrantStore(db()).grant("auditor", "02", Right::Alterar);
  const std::unique_ptr<LineClient> auditor = client("auditor");
  // On 02 "consultar" from "*" meets "alterar" of its own, and the greater wins. On 04 only "*"
  // applies, yet the row names the company asked for.
  EXPECT_EQ(rows(auditor->result("GetDireitos", {"02"})), (QList<wire::Row>{{"02", "alterar"}}));
  EXPECT_EQ(rows(auditor->result("GetDireitos", {"04"})), (QList<wire::Row>{{"04", "consultar"}}));
  // The right that was reported must also hold for a save; "*" alone would not allow it.
  EXPECT_TRUE(auditor->result("SetParamEmpresa", {minimumChange("02", 12)}).ok);

  const std::unique_ptr<LineClient> visitor = client("visitante");
  // Asking for one's own list is no refusal for a user without grants, just an empty list.
  EXPECT_TRUE(rows(visitor->result("GetDireitos", {})).isEmpty());
  EXPECT_EQ(visitor->call("GetDireitos", {42}).errorCode, kInvalidParams);
}

TEST_P(RightsTest, WithoutRequiredLoginEverybodyMayDoEverything) {
  startServer(false);
  LineClient anonymous(server_->port());
  ASSERT_TRUE(anonymous.open());
  // No user is known here, so the server answers with a single row for every company and the right
  // to change.
  EXPECT_EQ(wire::decodeRecordSet(anonymous.result("GetDireitos", {}).packet).rows,
            (QList<wire::Row>{{"*", "alterar"}}));
  EXPECT_TRUE(anonymous.result("GetEmpresa", {"01"}).ok);
  EXPECT_TRUE(anonymous.result("SetParamEmpresa", {minimumChange("01", 400)}).ok);
  // A user without grants who logs in all the same is not limited either.
  const std::unique_ptr<LineClient> visitor = client("visitante");
  // The same user is refused this very save on 03 where a login is required, so here the setting
  // decides and not the grants.
  EXPECT_TRUE(visitor->result("SetParamEmpresa", {minimumChange("03", 401)}).ok);
  EXPECT_EQ(storedMinimum("03"), 401.0);
}

// Needs no server: it checks the two stores against each other on the same database.
TEST_P(RightsTest, ARemovedUserTakesTheirGrantsAlong) {
  appserver::auth::UserStore(db()).remove("contador");
  EXPECT_TRUE(GrantStore(db()).grants("contador").isEmpty());
  // The other users keep theirs. "visitante" is missing because only users with at least one grant
  // are listed.
  EXPECT_EQ(GrantStore(db()).allGrants().keys(), (QStringList{"auditor", "gerente", "leitor"}));
  EXPECT_THROW(GrantStore(db()).grant("contador", "03", Right::Alterar),
               appserver::auth::UserError);
  // "leitor" exists but has a grant on 03 only: revoking one that is not there throws, so a
  // mistyped company does not pass for done.
  EXPECT_THROW(GrantStore(db()).revoke("leitor", "01"), appserver::auth::UserError);
}

// Runs on both engines, since the grants are read from each one's own tables.
INSTANTIATE_TEST_SUITE_P(Engines, RightsTest, testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

}  // namespace
}  // namespace hoxtest
