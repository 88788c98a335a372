/*
 * Gives each test its own database and one open connection, and removes both afterwards. SetUp
 * builds a location text for the engine under test, parses it into a ConnectionProvider and opens
 * the test thread's connection, which the helpers then use. The tables are not made here: a test
 * calls createSchema before it relies on them.
 */
#include "EngineFixture.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include "appserver/parts/PartSetup.h"
#include "appserver/parts/ServerPartCatalog.h"

namespace hoxtest {

using namespace hoxdb;

std::string engineName(const testing::TestParamInfo<Engine>& info) {
  return info.param == Engine::Sqlite ? "sqlite" : "postgres";
}

QString postgresTestUrl() {
  return qEnvironmentVariable("HOX_TEST_PG_URL");
}

void EngineTest::SetUp() {
  if (GetParam() == Engine::Sqlite) {
    ASSERT_TRUE(dir_.isValid());
    locationText_ = dir_.filePath(QStringLiteral("test.db"));
  } else {
    const QString url = postgresTestUrl();
    if (url.isEmpty())
      GTEST_SKIP() << "HOX_TEST_PG_URL is not set (start a server with "
                      "scripts/start-test-postgres and export the URL it prints)";
    // Process id and random number keep parallel runs apart. Base 36 gives digits and lower-case
    // letters, so the name needs no quotes in the DROP SCHEMA below.
    schema_ = QStringLiteral("t_%1_%2")
                  .arg(QCoreApplication::applicationPid())
                  .arg(QRandomGenerator::global()->generate64(), 0, 36);
    locationText_ = url + (url.contains(QLatin1Char('?')) ? "&schema=" : "?schema=") + schema_;
  }
  provider_ = std::make_unique<ConnectionProvider>(DatabaseLocation::parse(locationText_));
  provider_->openForThisThread();
}

void EngineTest::TearDown() {
  // TearDown also runs after a skipped SetUp, when no provider was made.
  if (!provider_) return;
  if (!schema_.isEmpty()) {
    try {
      // The drop needs the connection, so it comes before the close. For SQLite schema_ is empty
      // and this is passed over.
      db().execDirect(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_));
    } catch (const DatabaseError& error) {
      ADD_FAILURE() << "could not drop test schema: " << error.what();
    }
  }
  provider_->closeForThisThread();
  provider_.reset();
}

void EngineTest::createSchema(bool demo) {
  const QList<appserver::ServerPart> parts = appserver::registeredServerParts();
  appserver::migrateSchema(db(), parts);
  if (demo) appserver::fillDemoData(db(), parts);
}

void EngineTest::exec(const QString& sql, const QVariantList& values) {
  try {
    // PostgreSQL cannot prepare DDL: statements without values run as they are.
    if (values.isEmpty())
      db().execDirect(sql);
    else
      db().exec(sql, values);
  } catch (const DatabaseError& error) {
    ADD_FAILURE() << error.what();
  }
}

QVariant EngineTest::scalar(const QString& sql, const QVariantList& values) {
  hoxdb::Rows query = db().exec(sql, values);
  // No row gives an invalid QVariant, which toInt() turns into 0.
  return query.next() ? query.value(0) : QVariant();
}

}  // namespace hoxtest
