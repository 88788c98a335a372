// A location's libpq options reach libpq unchanged: the session sees them, and one the
// server cannot satisfy makes the open fail with libpq's reason. Several servers are tried
// in their order.

#include <gtest/gtest.h>

#include <QTcpServer>

#include "common/QtPrinters.h"
#include "db/Connection.h"
#include "db/DatabaseError.h"
#include "db/DatabaseLocation.h"
#include "db/Rows.h"

namespace {

QString testUrlWith(const QString& options) {
  const QString url = qEnvironmentVariable("HOX_TEST_PG_URL");
  if (url.isEmpty()) return {};
  return url + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + options;
}

TEST(LibpqOptionsTest, TheSessionRunsWithTheLocationsOptions) {
  const QString url = testUrlWith(QStringLiteral(
      "application_name=hox_options_probe&connect_timeout=3&target_session_attrs=any"));
  if (url.isEmpty()) GTEST_SKIP() << "HOX_TEST_PG_URL is not set (scripts/start-test-postgres)";
  hoxdb::Connection connection(hoxdb::DatabaseLocation::parse(url), QStringLiteral("libpq-options"),
                               hoxdb::Connection::Missing::Refuse);
  hoxdb::Rows rows = connection.exec(QStringLiteral("SELECT current_setting('application_name')"));
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.value(0).toString(), "hox_options_probe");
}

TEST(LibpqOptionsTest, AnOptionTheServerCannotMeetFailsTheOpenWithLibpqsReason) {
  // The test server speaks no TLS: sslmode=require cannot be met.
  const QString url = testUrlWith(QStringLiteral("sslmode=require"));
  if (url.isEmpty()) GTEST_SKIP() << "HOX_TEST_PG_URL is not set (scripts/start-test-postgres)";
  try {
    hoxdb::Connection connection(hoxdb::DatabaseLocation::parse(url),
                                 QStringLiteral("libpq-options-tls"),
                                 hoxdb::Connection::Missing::Refuse);
    ADD_FAILURE() << "opened without TLS";
  } catch (const hoxdb::DatabaseError& refused) {
    EXPECT_TRUE(QString::fromUtf8(refused.what()).contains("SSL")) << refused.what();
  }
}

// A loopback port where nothing listens (the probe's listener is gone once this returns).
quint16 closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

TEST(LibpqOptionsTest, SeveralServersAreTriedInOrderForOneOfTheKindWanted) {
  const QString url = qEnvironmentVariable("HOX_TEST_PG_URL");
  if (url.isEmpty()) GTEST_SKIP() << "HOX_TEST_PG_URL is not set (scripts/start-test-postgres)";
  const hoxdb::PostgresServer real = hoxdb::DatabaseLocation::parse(url).servers.first();
  const hoxdb::PostgresServer closed{QStringLiteral("127.0.0.1"), closedPort()};
  const hoxdb::PostgresServer alsoClosed{QStringLiteral("127.0.0.1"), closedPort()};
  struct Case {
    QList<hoxdb::PostgresServer> servers;
    const char* options;
    QStringList failure;  // parts of libpq's reason; empty: the session opens on `real`
  };
  const QList<Case> cases = {
      {{closed, real}, "target_session_attrs=read-write", {}},
      {{closed, real}, "target_session_attrs=primary", {}},
      // The test server is a primary: no server of the kind wanted answers.
      {{real}, "target_session_attrs=standby", {"standby"}},
      {{closed, alsoClosed},
       "connect_timeout=2",
       {QString::number(closed.port), QString::number(alsoClosed.port)}},
  };
  for (const Case& c : cases) {
    hoxdb::DatabaseLocation location = hoxdb::DatabaseLocation::parse(testUrlWith(c.options));
    location.servers = c.servers;
    // As an operator writes it: the URL with the servers in a row.
    const QString text = location.displayText();
    SCOPED_TRACE(text.toStdString());
    try {
      hoxdb::Connection connection(hoxdb::DatabaseLocation::parse(text),
                                   QStringLiteral("libpq-servers"),
                                   hoxdb::Connection::Missing::Refuse);
      hoxdb::Rows rows = connection.exec(
          QStringLiteral("SELECT inet_server_port(), current_setting('transaction_read_only')"));
      ASSERT_TRUE(rows.next());
      EXPECT_TRUE(c.failure.isEmpty()) << "opened";
      EXPECT_EQ(rows.value(0).toInt(), real.port);
      EXPECT_EQ(rows.value(1).toString(), "off");
    } catch (const hoxdb::DatabaseError& refused) {
      EXPECT_FALSE(c.failure.isEmpty()) << refused.what();
      for (const QString& part : c.failure)
        EXPECT_TRUE(QString::fromUtf8(refused.what()).contains(part)) << refused.what();
    }
  }
}

}  // namespace
