// PostgreSQL stopped as a crash would and started again under open connections (a cluster
// of the test's own): while it is away each use fails at once as a lost connection, once it
// is back the first read and the first write on every old connection succeed, and the log
// says "lost" and "restored" once each.

#include <gtest/gtest.h>

#include "common/LogCapture.h"
#include "support/ThrowawayPostgres.h"
#include "db/Connection.h"
#include "db/WriteTransaction.h"

namespace {

using hoxdb::Connection;
using hoxdb::DatabaseError;

int countRows(Connection& connection) {
  return connection.read([&] {
    hoxdb::Rows rows = connection.exec(QStringLiteral("SELECT COUNT(*) FROM RESTART_T"));
    return rows.next() ? rows.value(0).toInt() : -1;
  });
}

void insertRow(Connection& connection, int value) {
  connection.write([&] {
    hoxdb::WriteTransaction transaction(connection);
    connection.exec(QStringLiteral("INSERT INTO RESTART_T (V) VALUES (?)"), {value});
    transaction.commit();
  });
}

TEST(RestartTest, ConnectionsWorkAgainOnceTheDatabaseIsBack) {
  ThrowawayPostgres postgres;
  if (!postgres.ready()) GTEST_SKIP() << postgres.why().toStdString();
  const hoxdb::DatabaseLocation location = hoxdb::DatabaseLocation::parse(postgres.url());
  auto health = std::make_shared<hoxdb::ConnectionHealth>(location.displayText());
  Connection reader(location, QStringLiteral("restart-reader"), Connection::Missing::Create, health);
  Connection writer(location, QStringLiteral("restart-writer"), Connection::Missing::Create, health);
  reader.execDirect(QStringLiteral("CREATE TABLE RESTART_T (V INTEGER)"));
  insertRow(writer, 1);
  ASSERT_EQ(countRows(reader), 1);

  LogCapture log;
  ASSERT_TRUE(postgres.stop()) << postgres.why().toStdString();
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      countRows(reader);
      ADD_FAILURE() << "read while the database was away";
    } catch (const DatabaseError& error) {
      EXPECT_TRUE(error.connectionLost()) << error.what();
    }
    try {
      insertRow(writer, 2);
      ADD_FAILURE() << "stored while the database was away";
    } catch (const DatabaseError& error) {
      EXPECT_TRUE(error.connectionLost()) << error.what();
    }
  }
  ASSERT_TRUE(postgres.start()) << postgres.why().toStdString();

  insertRow(writer, 3);
  EXPECT_EQ(countRows(reader), 2);
  EXPECT_EQ(log.count("database connection lost"), 1) << log.all().toStdString();
  EXPECT_EQ(log.count("database connection restored"), 1) << log.all().toStdString();
}

}  // namespace
