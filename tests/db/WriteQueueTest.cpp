// SQLite writers of one process queue for the file instead of meeting in SQLite's busy
// handler: with the busy timeout at zero (any meeting fails at once with "database is
// locked"), many threads saving at the same time all succeed and nothing is lost; a thread
// that would wait for its own transaction is refused instead of hanging.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

#include "db/Connection.h"
#include "db/WriteTransaction.h"

namespace {

using hoxdb::Connection;
using hoxdb::DatabaseError;
using hoxdb::WriteTransaction;

TEST(WriteQueueTest, WritersOfManyThreadsNeverMeetInTheBusyHandler) {
  QTemporaryDir dir;
  const hoxdb::DatabaseLocation location =
      hoxdb::DatabaseLocation::parse(dir.filePath(QStringLiteral("queue.db")));
  Connection setup(location, QStringLiteral("queue-setup"));
  setup.execDirect(QStringLiteral("CREATE TABLE COUNTER (N INTEGER NOT NULL)"));
  setup.execDirect(QStringLiteral("INSERT INTO COUNTER VALUES (0)"));

  constexpr int kThreads = 8;
  constexpr int kSaves = 40;
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      Connection connection(location, QStringLiteral("queue-writer-%1").arg(t));
      connection.execDirect(QStringLiteral("PRAGMA busy_timeout = 0"));
      for (int i = 0; i < kSaves; ++i) {
        try {
          // Reads first, then writes: a lost update would show in the count.
          WriteTransaction transaction(connection);
          hoxdb::Rows rows = connection.exec(QStringLiteral("SELECT N FROM COUNTER"));
          const int n = rows.next() ? rows.value(0).toInt() : -1;
          connection.exec(QStringLiteral("UPDATE COUNTER SET N = ?"), {n + 1});
          transaction.commit();
        } catch (const DatabaseError& error) {
          ADD_FAILURE() << error.what();
          ++failures;
        }
      }
    });
  for (std::thread& writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  hoxdb::Rows rows = setup.exec(QStringLiteral("SELECT N FROM COUNTER"));
  ASSERT_TRUE(rows.next());
  EXPECT_EQ(rows.value(0).toInt(), kThreads * kSaves);
}

TEST(WriteQueueTest, SecondTransactionOfTheSameThreadIsRefusedNotAwaited) {
  QTemporaryDir dir;
  const hoxdb::DatabaseLocation location =
      hoxdb::DatabaseLocation::parse(dir.filePath(QStringLiteral("queue.db")));
  Connection first(location, QStringLiteral("queue-first"));
  Connection second(location, QStringLiteral("queue-second"));
  WriteTransaction open(first);
  EXPECT_THROW(WriteTransaction{second}, DatabaseError);
  EXPECT_THROW(WriteTransaction{first}, DatabaseError);
  open.commit();
  // Once it has ended, the other connection writes.
  WriteTransaction next(second);
  next.commit();
}

}  // namespace
