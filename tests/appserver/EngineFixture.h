#pragma once
// A fresh database per test on each engine: an SQLite file in a temporary folder, or a
// schema of its own in the PostgreSQL database named by HOX_TEST_PG_URL (dropped afterwards).
// PostgreSQL cases skip with a reason when that variable is not set.

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "common/QtPrinters.h"
#include "db/ConnectionProvider.h"

namespace hoxdb {
inline void PrintTo(Engine engine, std::ostream* out) {
  *out << (engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
}
}  // namespace hoxdb

namespace hoxtest {

using hoxdb::Engine;

// "sqlite" or "postgres", for test names.
std::string engineName(const testing::TestParamInfo<Engine>& info);

// The PostgreSQL URL of the test server, or empty.
QString postgresTestUrl();

class EngineTest : public testing::TestWithParam<Engine> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The location of this test's database (an SQLite path or a URL with its own schema).
  const QString& locationText() const { return locationText_; }
  hoxdb::ConnectionProvider& provider() { return *provider_; }
  // The test thread's connection (open for the whole test).
  hoxdb::Connection& db() { return provider_->connectionForThisThread(); }
  // Creates the schema of the server and of the parts linked into the test; with `demo`,
  // fills the demo data too.
  void createSchema(bool demo = true);
  // Runs one statement on the test's connection and fails the test when it fails.
  void exec(const QString& sql, const QVariantList& values = {});
  // The first column of the first row of a query.
  QVariant scalar(const QString& sql, const QVariantList& values = {});

 private:
  QTemporaryDir dir_;
  QString schema_;
  QString locationText_;
  std::unique_ptr<hoxdb::ConnectionProvider> provider_;
};

}  // namespace hoxtest
