// The hox-appserver program's database connections on PostgreSQL, counted by the database
// itself: never more than --db-connections, none held by an idle server, more as clients come;
// a connection that cannot be opened fails the call that needed it, which is answered, and
// the next call opens it.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <vector>

#include "AppServerProcess.h"
#include "common/QtPrinters.h"
#include "db/Connection.h"
#include "db/Rows.h"
#include "support/LineClient.h"
#include "support/ThrowawayPostgres.h"
#include "wire/RpcFault.h"
#include "wire/ServerResult.h"

namespace hoxtest {
namespace {

// The name by which the server's sessions show in pg_stat_activity.
constexpr const char* kApplicationName = "hox_pool_test";

class DatabasePoolTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!postgres_.ready()) GTEST_SKIP() << postgres_.why().toStdString();
    admin_ = std::make_unique<hoxdb::Connection>(hoxdb::DatabaseLocation::parse(postgres_.url()),
                                                 QStringLiteral("pool-admin"));
  }

  void TearDown() override {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    server_.waitForFinished(10000);
  }

  // Starts the server on the test's database with `arguments`; the port, 0 when it did not
  // start.
  quint16 startServer(const QStringList& arguments) {
    server_.start(programPath(),
                  QStringList{"--listen", "127.0.0.1:0", "--db",
                              postgres_.url() + "?application_name=" + kApplicationName} +
                      arguments);
    if (!server_.waitForStarted()) return 0;
    return waitForListening(server_, log_);
  }

  // The server's sessions that PostgreSQL sees now.
  int sessions() {
    hoxdb::Rows rows = admin_->exec(
        QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = ?"),
        {QString::fromLatin1(kApplicationName)});
    return rows.next() ? rows.value(0).toInt() : -1;
  }

  // Connects `count` clients, opens the parameter module on each, then sends a read on every
  // one before reading any reply, so that the server has them all at once. Every reply must
  // be the record asked for; after each, the sessions are counted into `mostSessions`.
  void readOnManyClients(quint16 port, int count, int& mostSessions) {
    for (int i = 0; i < count; ++i) {
      clients_.push_back(std::make_unique<LineClient>(port));
      ASSERT_TRUE(clients_.back()->open());
    }
    for (const auto& client : clients_) client->send(1000, "GetEmpresa", {"01"});
    for (const auto& client : clients_) {
      const std::optional<wire::rpc::Reply> reply = client->reply();
      ASSERT_TRUE(reply) << log_.toStdString();
      EXPECT_FALSE(reply->isError) << reply->errorMessage.toStdString();
      EXPECT_TRUE(wire::decodeServerResult(reply->result.toObject()).ok) << log_.toStdString();
      mostSessions = std::max(mostSessions, sessions());
    }
  }

  ThrowawayPostgres postgres_;
  std::unique_ptr<hoxdb::Connection> admin_;
  QProcess server_;
  QString log_;
  std::vector<std::unique_ptr<LineClient>> clients_;
};

TEST_F(DatabasePoolTest, ManyClientsNeverGetMoreSessionsThanTheBound) {
  const quint16 port = startServer({"--demo", "--db-connections", "2"});
  ASSERT_NE(port, 0) << log_.toStdString();
  int mostSessions = 0;
  readOnManyClients(port, 12, mostSessions);
  EXPECT_LE(mostSessions, 2);
  // Both workers serve clients, each on its one session.
  EXPECT_EQ(sessions(), 2);
}

TEST_F(DatabasePoolTest, AnIdleServerHoldsNoSessionAndMoreOpenAsClientsCome) {
  const quint16 port = startServer({"--demo"});
  ASSERT_NE(port, 0) << log_.toStdString();
  static const QRegularExpression boundLine(QStringLiteral("at most (\\d+) database connections"));
  const QRegularExpressionMatch bound = boundLine.match(log_);
  ASSERT_TRUE(bound.hasMatch()) << log_.toStdString();
  const int limit = bound.captured(1).toInt();
  // The start's own session, which migrated the tables, has gone.
  EXPECT_TRUE(eventually([&] { return sessions() == 0; })) << sessions();

  constexpr int kClients = 12;
  int mostSessions = 0;
  readOnManyClients(port, kClients, mostSessions);
  EXPECT_LE(mostSessions, limit);
  // One client per worker as long as there are workers free: one session each.
  EXPECT_EQ(sessions(), std::min(kClients, limit));
}

TEST_F(DatabasePoolTest, ASessionThatCannotOpenFailsItsCallAndTheNextCallOpensIt) {
  const quint16 port = startServer({"--demo", "--db-connections", "2"});
  ASSERT_NE(port, 0) << log_.toStdString();
  LineClient first(port);
  ASSERT_TRUE(first.open());
  ASSERT_TRUE(first.result("GetEmpresa", {"01"}).ok);

  ASSERT_TRUE(postgres_.stop()) << postgres_.why().toStdString();
  // The second worker opens its session for this client's first read: it cannot.
  LineClient second(port);
  ASSERT_TRUE(second.open());
  const wire::ServerResult refused = second.result("GetEmpresa", {"01"});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message, "Erro ao ler o banco de dados.");

  ASSERT_TRUE(postgres_.start()) << postgres_.why().toStdString();
  const wire::ServerResult read = second.result("GetEmpresa", {"01"});
  EXPECT_TRUE(read.ok) << read.message.toStdString();
  EXPECT_TRUE(first.result("GetEmpresa", {"01"}).ok);
  server_.terminate();
  ASSERT_TRUE(server_.waitForFinished(10000));
  log_ += QString::fromUtf8(server_.readAllStandardError());
  EXPECT_TRUE(log_.contains("GetEmpresa: database error: cannot open database"))
      << log_.toStdString();
}

// A login that needs the users while the database cannot be reached is answered (the client
// may try again), and the server goes on serving.
TEST_F(DatabasePoolTest, ALoginWhileTheDatabaseIsAwayIsAnsweredAndTheServerGoesOn) {
  ASSERT_EQ(addUser(postgres_.url(), "ana", "a long password"), "");
  const quint16 port = startServer({"--db-connections", "2", "--require-login"});
  ASSERT_NE(port, 0) << log_.toStdString();
  LineClient first(port);
  EXPECT_FALSE(first.call("login", {"ana", "a long password"}).isError);

  ASSERT_TRUE(postgres_.stop()) << postgres_.why().toStdString();
  // One client on the worker that has never opened its session, one on the worker whose
  // session is lost.
  LineClient second(port);
  LineClient third(port);
  for (LineClient* client : {&second, &third}) {
    const wire::rpc::Reply unchecked = client->call("login", {"ana", "a long password"});
    EXPECT_TRUE(unchecked.isError);
    EXPECT_EQ(unchecked.errorCode, wire::rpc::kInternalError);
  }
  ASSERT_TRUE(postgres_.start()) << postgres_.why().toStdString();
  LineClient later(port);
  EXPECT_FALSE(later.call("login", {"ana", "a long password"}).isError) << log_.toStdString();
  EXPECT_EQ(server_.state(), QProcess::Running);
}

}  // namespace
}  // namespace hoxtest
