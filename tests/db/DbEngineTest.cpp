#include "DbEngineTest.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include "common/WaitUntil.h"

namespace hoxdbtest {

std::string engineName(const testing::TestParamInfo<hoxdb::Engine>& info) {
  return info.param == hoxdb::Engine::Sqlite ? "sqlite" : "postgres";
}

void DbEngineTest::SetUp() {
  QString text;
  if (GetParam() == hoxdb::Engine::Sqlite) {
    ASSERT_TRUE(dir_.isValid());
    text = dir_.filePath(QStringLiteral("db.sqlite"));
  } else {
    const QString url = qEnvironmentVariable("HOX_TEST_PG_URL");
    if (url.isEmpty()) GTEST_SKIP() << "HOX_TEST_PG_URL is not set (scripts/start-test-postgres)";
    text = url + (url.contains(QLatin1Char('?')) ? "&schema=" : "?schema=") +
           QStringLiteral("db_%1_%2")
               .arg(QCoreApplication::applicationPid())
               .arg(QRandomGenerator::global()->generate64(), 0, 36);
  }
  location_ = hoxdb::DatabaseLocation::parse(text);
  admin_ = connect();
}

void DbEngineTest::TearDown() {
  if (admin_ && !location_.schema.isEmpty())
    admin_->execDirect(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(location_.schema));
  admin_.reset();
}

std::unique_ptr<hoxdb::Connection> DbEngineTest::connect(
    std::shared_ptr<hoxdb::ConnectionHealth> health) {
  return std::make_unique<hoxdb::Connection>(location_, QStringLiteral("db-test-%1").arg(++serial_),
                                             hoxdb::Connection::Missing::Create, std::move(health));
}

void DbEngineTest::breakConnection(hoxdb::Connection& connection) {
  if (GetParam() == hoxdb::Engine::Sqlite) {
    connection.close();
    return;
  }
  const int pid = scalar(connection, QStringLiteral("SELECT pg_backend_pid()")).toInt();
  ASSERT_TRUE(scalar(*admin_, QStringLiteral("SELECT pg_terminate_backend(?)"), {pid}).toBool());
  ASSERT_TRUE(WaitUntil([&] {
    return scalar(*admin_, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = ?"),
                  {pid})
               .toInt() == 0;
  }));
}

QVariant DbEngineTest::scalar(hoxdb::Connection& connection, const QString& sql,
                              const QVariantList& values) {
  hoxdb::Rows rows = connection.exec(sql, values);
  return rows.next() ? rows.value(0) : QVariant();
}

}  // namespace hoxdbtest
