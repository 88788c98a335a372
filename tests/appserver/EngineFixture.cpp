#include "EngineFixture.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlQuery>

#include "appserver/storage/DemoData.h"
#include "appserver/storage/Schema.h"
#include "appserver/storage/Sql.h"
#include "appserver/storage/StorageError.h"

namespace hoxtest {

using namespace appserver::storage;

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
    schema_ = QStringLiteral("t_%1_%2")
                  .arg(QCoreApplication::applicationPid())
                  .arg(QRandomGenerator::global()->generate64(), 0, 36);
    locationText_ = url + (url.contains(QLatin1Char('?')) ? "&schema=" : "?schema=") + schema_;
  }
  provider_ = std::make_unique<ConnectionProvider>(DatabaseLocation::parse(locationText_));
  provider_->openForThisThread();
}

void EngineTest::TearDown() {
  if (!provider_) return;
  if (!schema_.isEmpty()) {
    try {
      execStatement(db(), QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_));
    } catch (const StorageError& error) {
      ADD_FAILURE() << "could not drop test schema: " << error.what();
    }
  }
  provider_->closeForThisThread();
  provider_.reset();
}

void EngineTest::createSchema(bool demo) {
  migrateSchema(db(), provider_->dialect());
  if (demo) fillDemoData(db(), provider_->dialect());
}

void EngineTest::exec(const QString& sql, const QVariantList& values) {
  try {
    // PostgreSQL cannot prepare DDL: statements without values run as they are.
    if (values.isEmpty())
      execStatement(db(), sql);
    else
      execQuery(db(), sql, values);
  } catch (const StorageError& error) {
    ADD_FAILURE() << error.what();
  }
}

QVariant EngineTest::scalar(const QString& sql, const QVariantList& values) {
  QSqlQuery query = execQuery(db(), sql, values);
  return query.next() ? query.value(0) : QVariant();
}

}  // namespace hoxtest
