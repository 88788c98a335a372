#pragma once
// A database of each engine per test: an SQLite file in a temporary folder, or a schema of
// its own in the PostgreSQL database named by HOX_TEST_PG_URL (skipped when unset, dropped
// afterwards). Also the tools to break a connection as a database restart would.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "db/Connection.h"

namespace hoxdbtest {

std::string engineName(const testing::TestParamInfo<hoxdb::Engine>& info);

class DbEngineTest : public testing::TestWithParam<hoxdb::Engine> {
 protected:
  void SetUp() override;
  void TearDown() override;

  const hoxdb::DatabaseLocation& location() const { return location_; }
  // A new connection to the test's database; `health` shared when given.
  std::unique_ptr<hoxdb::Connection> connect(std::shared_ptr<hoxdb::ConnectionHealth> health = {});
  // Breaks `connection` under it: PostgreSQL ends its server process (as a restart does),
  // SQLite closes its handle. Waits until the break has happened.
  void breakConnection(hoxdb::Connection& connection);
  // The first column of the first row, read on `connection`.
  static QVariant scalar(hoxdb::Connection& connection, const QString& sql,
                         const QVariantList& values = {});

  std::unique_ptr<hoxdb::Connection> admin_;  // creates and drops the test's tables

 private:
  QTemporaryDir dir_;
  hoxdb::DatabaseLocation location_;
  int serial_ = 0;
};

}  // namespace hoxdbtest
