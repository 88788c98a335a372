// SQLite through the database layer from many threads, one connection each: reads of the
// company parameter query (prepared once per connection) and saves (one write transaction
// each), at 1, 16 and 64 threads. Prints calls per second and p50/p99.
//   --memstatus-on   leaves SQLite's allocator statistics on (the layer turns them off), to
//                    show what their process-wide mutex costs
//   --busy-handler   saves begin their transaction without the in-process writer queue, so
//                    writers meet in SQLite's busy handler instead
// Asserts nothing.

#include <sqlite3.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "db/Connection.h"
#include "db/WriteTransaction.h"

namespace {

using Clock = std::chrono::steady_clock;
// Length of each step's measuring window in seconds. run() also divides by it to get calls per
// second, so the rate and the window stay in agreement.
constexpr double kSeconds = 2.0;

const QString kRead = QStringLiteral(
    "SELECT P.CDEMPRESA, P.CDTIPOFORN, P.CDPICTBEM, P.VRMINDEPBEM, E.NMEMPRESA"
    " FROM PARAMEMPRESA P JOIN EMPRESA E ON E.CDEMPRESA = P.CDEMPRESA WHERE P.CDEMPRESA = ?");
// Adds 1 to the stored value, so each save really changes its row: from the initial 1.0, three
// saves leave 4.0.
const QString kUpdate =
    QStringLiteral("UPDATE PARAMEMPRESA SET VRMINDEPBEM = VRMINDEPBEM + 1 WHERE CDEMPRESA = ?");

// Two-digit, zero-padded company code: thread 5 gives "05" and thread 64 would wrap to "00". Up to
// 64 threads each get a row of their own, so savers contend for the database and not for the same
// record.
QString companyOf(int thread) {
  return QStringLiteral("%1").arg(thread % 64, 2, 10, QLatin1Char('0'));
}

// Both tables receive the same 64 codes, "00" to "63", so the join in kRead finds a row for
// whatever companyOf() returns. The setup connection is local and is gone before the measured
// threads start.
void prepare(const hoxdb::DatabaseLocation& location) {
  hoxdb::Connection db(location, QStringLiteral("bench-setup"));
  db.execDirect(
      QStringLiteral("CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, "
                     "NMEMPRESA VARCHAR(40))"));
  db.execDirect(
      QStringLiteral("CREATE TABLE PARAMEMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, "
                     "CDTIPOFORN VARCHAR(3), CDPICTBEM VARCHAR(20), "
                     "VRMINDEPBEM DOUBLE PRECISION)"));
  // All 128 inserts share this one transaction.
  hoxdb::WriteTransaction transaction(db);
  for (int i = 0; i < 64; ++i) {
    db.exec(QStringLiteral("INSERT INTO EMPRESA VALUES (?, ?)"),
            {companyOf(i), QStringLiteral("Empresa %1").arg(i)});
    db.exec(QStringLiteral("INSERT INTO PARAMEMPRESA VALUES (?, '001', 'a.999', 1.0)"),
            {companyOf(i)});
  }
  transaction.commit();
}

struct Figures {
  double callsPerSecond = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  int failures = 0;
};

// Runs `call` in a loop on each thread until a common deadline, then merges the latencies of all
// threads. `call` is shared by the workers and runs concurrently, so it must not change state of
// its own without locking.
template <class Call>
Figures run(const hoxdb::DatabaseLocation& location, int threads, Call call) {
  // Sized in full before any thread starts, and worker t touches only element t. That is why no
  // lock is needed; growing either outer vector while workers run would break it.
  std::vector<std::vector<double>> samples(threads);
  std::vector<int> failures(threads, 0);
  // The deadline is tested only between calls, so a call begun just before it runs to its end and
  // is still counted.
  const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(kSeconds));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      hoxdb::Connection db(location, QStringLiteral("bench-%1").arg(t));
      const QString company = companyOf(t);
      while (Clock::now() < until) {
        const Clock::time_point start = Clock::now();
        try {
          call(db, company);
        } catch (const hoxdb::DatabaseError&) {
          // A failed call is counted here only; it adds nothing to the rate or to the percentiles.
          ++failures[t];
          continue;
        }
        samples[t].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    });
  // The merge below reads the workers' vectors, so every thread must have finished first.
  for (std::thread& worker : workers) worker.join();
  std::vector<double> all;
  Figures figures;
  for (int t = 0; t < threads; ++t) {
    all.insert(all.end(), samples[t].begin(), samples[t].end());
    figures.failures += failures[t];
  }
  std::sort(all.begin(), all.end());
  // With no successful call the figures stay zero, apart from the failure count already summed;
  // indexing below needs at least one sample.
  if (all.empty()) return figures;
  figures.callsPerSecond = double(all.size()) / kSeconds;
  figures.p50Ms = all[all.size() / 2];
  // With 200 sorted samples this is index 198; with a single sample it is index 0.
  figures.p99Ms = all[std::min(all.size() - 1, size_t(0.99 * double(all.size())))];
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  const bool memstatusOn = arguments.contains(QStringLiteral("--memstatus-on"));
  const bool busyHandler = arguments.contains(QStringLiteral("--busy-handler"));
  // Initialised first, SQLite keeps its defaults and the layer's setting is too late.
  if (memstatusOn) sqlite3_initialize();

  // Deletes the directory and the database in it when main returns.
  QTemporaryDir dir;
  const hoxdb::DatabaseLocation location =
      hoxdb::DatabaseLocation::parse(dir.filePath(QStringLiteral("bench.db")));
  prepare(location);
  std::printf("SQLite %s, allocator statistics %s, saves %s; %.0f s per step\n",
              sqlite3_libversion(), memstatusOn ? "on" : "off",
              busyHandler ? "meet in the busy handler" : "queue in the process", kSeconds);
  std::printf("%-6s %8s %12s %9s %9s %9s\n", "call", "threads", "calls/s", "p50 ms", "p99 ms",
              "failed");
  for (const int threads : {1, 16, 64}) {
    const Figures reads = run(location, threads, [](hoxdb::Connection& db, const QString& company) {
      // The rows are read through to the end inside the timed call, so fetching is part of the
      // latency.
      hoxdb::Rows rows = db.exec(kRead, {company});
      while (rows.next()) rows.value(4);
    });
    std::printf("%-6s %8d %12.0f %9.3f %9.3f %9d\n", "read", threads, reads.callsPerSecond,
                reads.p50Ms, reads.p99Ms, reads.failures);
  }
  for (const int threads : {1, 16, 64}) {
    const Figures saves =
        run(location, threads, [busyHandler](hoxdb::Connection& db, const QString& company) {
          if (busyHandler) {
            // IMMEDIATE takes SQLite's write lock at the start of the transaction, so competing
            // writers wait here and not at the UPDATE.
            db.execDirect(QStringLiteral("BEGIN IMMEDIATE"));
            db.exec(kUpdate, {company});
            db.execDirect(QStringLiteral("COMMIT"));
            return;
          }
          hoxdb::WriteTransaction transaction(db);
          db.exec(kUpdate, {company});
          transaction.commit();
        });
    std::printf("%-6s %8d %12.0f %9.3f %9.3f %9d\n", "save", threads, saves.callsPerSecond,
                saves.p50Ms, saves.p99Ms, saves.failures);
  }
  return 0;
}
