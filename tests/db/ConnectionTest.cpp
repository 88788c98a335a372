// Connections of the database layer on both engines: statements prepared once and run again
// (counted by the database itself), and recovery from a connection lost under it: a read
// runs again on the new connection, a write is refused with nothing stored and the next use
// works, the log says it once. A connection may open on its first use instead of at once.

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include "DbEngineTest.h"
#include "common/LogCapture.h"
#include "db/WriteTransaction.h"

namespace hoxdbtest {
namespace {

using hoxdb::Connection;
using hoxdb::DatabaseError;
using hoxdb::Engine;
using hoxdb::WriteTransaction;

const QString kSelectValue = QStringLiteral("SELECT V FROM PREP WHERE K = ?");
const QString kStatementText = QStringLiteral("SELECT V FROM PREP WHERE K =");
const QString kInsert = QStringLiteral("INSERT INTO PREP (K, V) VALUES (?, ?)");

class ConnectionTest : public DbEngineTest {
 protected:
  void SetUp() override {
    DbEngineTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    admin_->execDirect(QStringLiteral("CREATE TABLE PREP (K VARCHAR(2) PRIMARY KEY, V INTEGER)"));
    for (int i = 1; i <= 5; ++i) admin_->exec(kInsert, {QStringLiteral("k%1").arg(i), i * 10});
  }

  // How often the database ran the statement of kSelectValue on `connection`, and how many
  // prepared statements of that text it holds there: SQLite's statement table, PostgreSQL's
  // prepared statements of the session (with how often each was planned to run).
  std::pair<int, int> runsAndCopies(Connection& connection) {
    int runs = 0;
    int copies = 0;
    hoxdb::Rows rows =
        connection.exec(GetParam() == Engine::Sqlite
                            ? QStringLiteral("SELECT sql, run FROM sqlite_stmt")
                            : QStringLiteral("SELECT statement, generic_plans + custom_plans"
                                             " FROM pg_prepared_statements"));
    while (rows.next()) {
      if (!rows.value(0).toString().contains(kStatementText)) continue;
      ++copies;
      runs += rows.value(1).toInt();
    }
    return {runs, copies};
  }
};

TEST_P(ConnectionTest, StatementIsPreparedOnceAndRunAgainWithNewValues) {
  std::unique_ptr<Connection> connection = connect();
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(scalar(*connection, kSelectValue, {QStringLiteral("k%1").arg(i)}).toInt(), i * 10);
  EXPECT_FALSE(scalar(*connection, kSelectValue, {QStringLiteral("zz")}).isValid());
  EXPECT_EQ(runsAndCopies(*connection), std::make_pair(6, 1));
}

TEST_P(ConnectionTest, SameStatementStillReadingGetsACopyOfItsOwn) {
  std::unique_ptr<Connection> connection = connect();
  hoxdb::Rows outer =
      connection->exec(QStringLiteral("SELECT K FROM PREP WHERE V >= ? ORDER BY K"), {40});
  ASSERT_TRUE(outer.next());
  {
    hoxdb::Rows inner =
        connection->exec(QStringLiteral("SELECT K FROM PREP WHERE V >= ? ORDER BY K"), {10});
    ASSERT_TRUE(inner.next());
    EXPECT_EQ(inner.value(0).toString(), "k1");
  }
  EXPECT_EQ(outer.value(0).toString(), "k4");
  ASSERT_TRUE(outer.next());
  EXPECT_EQ(outer.value(0).toString(), "k5");
  EXPECT_FALSE(outer.next());
}

TEST_P(ConnectionTest, WrongNumberOfValuesIsRefused) {
  std::unique_ptr<Connection> connection = connect();
  EXPECT_EQ(scalar(*connection, kSelectValue, {QStringLiteral("k1")}).toInt(), 10);
  EXPECT_THROW(connection->exec(kSelectValue, {}), DatabaseError);
  EXPECT_EQ(scalar(*connection, kSelectValue, {QStringLiteral("k2")}).toInt(), 20);
}

TEST_P(ConnectionTest, LostConnectionIsOpenedAgainAndTheReadRunsAgain) {
  LogCapture log;
  std::unique_ptr<Connection> connection = connect();
  EXPECT_EQ(scalar(*connection, kSelectValue, {QStringLiteral("k1")}).toInt(), 10);
  breakConnection(*connection);
  int attempts = 0;
  const int value = connection->read([&] {
    ++attempts;
    return scalar(*connection, kSelectValue, {QStringLiteral("k3")}).toInt();
  });
  EXPECT_EQ(value, 30);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(log.count("database connection lost"), 1) << log.all().toStdString();
  EXPECT_EQ(log.count("database connection restored"), 1) << log.all().toStdString();
  // The statement is prepared again on the new session, once.
  EXPECT_EQ(runsAndCopies(*connection).second, 1);
}

TEST_P(ConnectionTest, WriteOnALostConnectionRunsOnANewOneWhenItHadNotBegun) {
  std::unique_ptr<Connection> connection = connect();
  breakConnection(*connection);
  int attempts = 0;
  connection->write([&] {
    ++attempts;
    WriteTransaction transaction(*connection);
    connection->exec(kInsert, {QStringLiteral("w1"), 1});
    transaction.commit();
  });
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(scalar(*admin_, kSelectValue, {QStringLiteral("w1")}).toInt(), 1);
}

TEST_P(ConnectionTest, WriteLostInItsTransactionIsRefusedWithNothingStored) {
  std::unique_ptr<Connection> connection = connect();
  int attempts = 0;
  try {
    connection->write([&] {
      ++attempts;
      WriteTransaction transaction(*connection);
      connection->exec(kInsert, {QStringLiteral("w1"), 1});
      breakConnection(*connection);
      connection->exec(kInsert, {QStringLiteral("w2"), 2});
      transaction.commit();
    });
    ADD_FAILURE() << "a write on a lost connection went through";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(error.connectionLost()) << error.what();
  }
  EXPECT_EQ(attempts, 1);
  EXPECT_FALSE(scalar(*admin_, kSelectValue, {QStringLiteral("w1")}).isValid());
  // The next write finds a working connection.
  connection->write([&] {
    WriteTransaction transaction(*connection);
    connection->exec(kInsert, {QStringLiteral("w3"), 3});
    transaction.commit();
  });
  EXPECT_EQ(scalar(*admin_, kSelectValue, {QStringLiteral("w3")}).toInt(), 3);
}

TEST_P(ConnectionTest, LossIsLoggedOnceForAllConnectionsOfADatabase) {
  LogCapture log;
  auto health = std::make_shared<hoxdb::ConnectionHealth>(location().displayText());
  std::vector<std::unique_ptr<Connection>> connections;
  for (int i = 0; i < 3; ++i) connections.push_back(connect(health));
  for (auto& connection : connections) breakConnection(*connection);
  for (auto& connection : connections)
    EXPECT_EQ(connection->read([&] { return scalar(*connection, kSelectValue, {"k2"}).toInt(); }),
              20);
  EXPECT_EQ(log.count("database connection lost"), 1) << log.all().toStdString();
  EXPECT_EQ(log.count("database connection restored"), 1) << log.all().toStdString();
}

TEST_P(ConnectionTest, StatementErrorOnAWorkingConnectionIsNoLoss) {
  LogCapture log;
  std::unique_ptr<Connection> connection = connect();
  int attempts = 0;
  EXPECT_THROW(connection->read([&] {
    ++attempts;
    return scalar(*connection, QStringLiteral("SELECT V FROM NO_SUCH_TABLE"));
  }),
               DatabaseError);
  EXPECT_EQ(attempts, 1);
  // A refused write (a duplicate key) leaves the transaction rolled back and the connection as
  // it was.
  try {
    connection->write([&] {
      WriteTransaction transaction(*connection);
      connection->exec(kInsert, {QStringLiteral("n1"), 1});
      connection->exec(kInsert, {QStringLiteral("k1"), 1});
      transaction.commit();
    });
    ADD_FAILURE() << "a duplicate key was stored";
  } catch (const DatabaseError& error) {
    EXPECT_FALSE(error.connectionLost());
    EXPECT_TRUE(connection->dialect().isUniqueViolation(error.sqlError())) << error.what();
  }
  EXPECT_FALSE(scalar(*connection, kSelectValue, {QStringLiteral("n1")}).isValid());
  EXPECT_EQ(log.count("database connection"), 0) << log.all().toStdString();
}

TEST_P(ConnectionTest, OneOpenedOnFirstUseOpensForItsFirstStatement) {
  Connection connection(location(), QStringLiteral("first-use"), Connection::Missing::Refuse, {},
                        Connection::Opening::OnFirstUse);
  EXPECT_FALSE(connection.isOpen());
  EXPECT_EQ(connection.read([&] { return scalar(connection, kSelectValue, {"k2"}).toInt(); }), 20);
  EXPECT_TRUE(connection.isOpen());
}

// A database that cannot be opened at the first use fails that use with the reason; the next
// use tries again.
TEST(ConnectionFirstUseTest, AnOpenThatFailsFailsThatUseAndTheNextTriesAgain) {
  QTemporaryDir dir;
  hoxdb::DatabaseLocation location;
  location.sqlitePath = dir.filePath(QStringLiteral("later.db"));
  Connection connection(location, QStringLiteral("first-use"), Connection::Missing::Refuse, {},
                        Connection::Opening::OnFirstUse);
  const auto readOne = [&] {
    return connection.read([&] {
      hoxdb::Rows rows = connection.exec(QStringLiteral("SELECT 1"));
      return rows.next() ? rows.value(0).toInt() : 0;
    });
  };
  try {
    readOne();
    ADD_FAILURE() << "opened a database that is not there";
  } catch (const DatabaseError& error) {
    EXPECT_TRUE(QString::fromUtf8(error.what()).contains(location.sqlitePath)) << error.what();
    EXPECT_FALSE(error.userMessage().isEmpty());
  }
  EXPECT_FALSE(QFileInfo::exists(location.sqlitePath));
  { Connection creator(location, QStringLiteral("creator")); }
  EXPECT_EQ(readOne(), 1);
}

TEST_P(ConnectionTest, QuestionMarksInQuotesAndCommentsAreNoPlaceholders) {
  std::unique_ptr<Connection> connection = connect();
  EXPECT_EQ(scalar(*connection,
                   QStringLiteral("SELECT 'a?b' || \"V\" || ? /* ? */ -- ?\n"
                                  "FROM (SELECT 'c' AS \"V\") T"),
                   {QStringLiteral("d")})
                .toString(),
            "a?bcd");
}

TEST_P(ConnectionTest, ValuesComeInTheEnginesTypesAndAsTheirText) {
  std::unique_ptr<Connection> connection = connect();
  hoxdb::Rows rows = connection->exec(
      QStringLiteral("SELECT V, CAST(V AS REAL) / 4, K, NULL FROM PREP WHERE K = ?"), {"k1"});
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.value(0).toInt(), 10);
  EXPECT_EQ(rows.text(0), "10");
  EXPECT_DOUBLE_EQ(rows.value(1).toDouble(), 2.5);
  EXPECT_EQ(rows.value(2).typeId(), QMetaType::QString);
  EXPECT_EQ(rows.text(2), "k1");
  EXPECT_FALSE(rows.isNull(2));
  EXPECT_TRUE(rows.isNull(3));
  EXPECT_TRUE(rows.value(3).isNull());
  EXPECT_FALSE(rows.next());
}

INSTANTIATE_TEST_SUITE_P(Engines, ConnectionTest, testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

}  // namespace
}  // namespace hoxdbtest
