// A location's libpq options reach libpq unchanged: the session sees them, and one the
// server cannot satisfy makes the open fail with libpq's reason.

#include <gtest/gtest.h>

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

}  // namespace
