/*
 * Drives the clients on one thread each and turns their latencies into throughput and percentiles.
 * Threads prepare and warm up on their own, report ready, and wait until the main thread has set
 * the deadline and raised `go`. Each fills its own ClientResult, which is read after the threads
 * are joined; medianOf() then condenses several such runs into one.
 */
#include "LoadRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWarmUpCalls = 20;

// Takes an existing sample without interpolating: for 250 values and 0.99 the index is 247, the
// 248th smallest. The input must be sorted in ascending order; an empty one gives 0.
double percentileMs(const std::vector<float>& sortedUs, double fraction) {
  if (sortedUs.empty()) return 0;
  const size_t index = std::min(sortedUs.size() - 1, size_t(fraction * double(sortedUs.size())));
  return sortedUs[index] / 1000.0;
}

struct ClientResult {
  std::vector<float> latenciesUs;
  long warmUpCalls = 0;
  bool failed = false;
  std::string error;
  Clock::time_point finished;
};

}  // namespace

RunFigures runClients(int clients, double seconds, const SessionFactory& factory) {
  std::vector<ClientResult> results(clients);
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  Clock::time_point start, deadline;  // written before `go`, read after it
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&, i] {
      // The vector is not resized while threads run and each writes only its own element, so no
      // lock is needed.
      ClientResult& result = results[i];
      std::unique_ptr<LoadSession> session;
      long index = 0;
      try {
        session = factory(i);
        for (; index < kWarmUpCalls; ++index)
          if (!session->call(index)) throw std::runtime_error("a warm-up call failed");
        // Set once all the warm-up calls succeed; a client that fails earlier reports 0.
        result.warmUpCalls = index;
      } catch (const std::exception& error) {
        result.failed = true;
        result.error = error.what();
        // An empty session marks a client that skips the timed loop.
        session.reset();
      }
      // Failed clients count as ready too, otherwise the main thread would wait forever.
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      if (session) {
        // Keeps the first 65536 samples from causing a reallocation between timed calls.
        result.latenciesUs.reserve(1 << 16);
        // `index` carries on from the warm-up, so the session sees one unbroken sequence of call
        // numbers.
        for (Clock::time_point now = Clock::now(); now < deadline; ++index) {
          const bool ok = session->call(index);
          const Clock::time_point end = Clock::now();
          if (!ok) {
            result.failed = true;
            result.error = "a call failed";
            break;
          }
          result.latenciesUs.push_back(
              float(std::chrono::duration<double, std::micro>(end - now).count()));
          now = end;
        }
      }
      result.finished = Clock::now();
      session.reset();  // closes the connection on the thread that used it
    });
  while (ready.load() < clients) std::this_thread::yield();
  start = Clock::now();
  deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  // The release store pairs with the acquire load in the clients and makes `start` and `deadline`
  // visible to them.
  go.store(true, std::memory_order_release);
  for (std::thread& thread : threads) thread.join();

  RunFigures figures;
  std::vector<float> all;
  Clock::time_point last = deadline;
  for (ClientResult& result : results) {
    all.insert(all.end(), result.latenciesUs.begin(), result.latenciesUs.end());
    figures.warmUpCalls += result.warmUpCalls;
    if (result.failed) {
      ++figures.failures;
      if (figures.firstError.empty()) figures.firstError = result.error;
    }
    // A call begun before the deadline may end after it and is counted, so the time must cover it:
    // with a 10 s run whose last client finishes at 10.2 s, the calls are divided by 10.2.
    if (!result.latenciesUs.empty()) last = std::max(last, result.finished);
  }
  std::sort(all.begin(), all.end());
  figures.calls = long(all.size());
  figures.callsPerSecond = double(all.size()) / std::chrono::duration<double>(last - start).count();
  figures.p50Ms = percentileMs(all, 0.50);
  figures.p99Ms = percentileMs(all, 0.99);
  figures.p999Ms = percentileMs(all, 0.999);
  return figures;
}

RunFigures medianOf(std::vector<RunFigures> runs) {
  if (runs.empty()) return {};
  // Each figure is sorted by itself, so the result may combine the p50 of one run with the p99 of
  // another. For an even number of runs the upper middle value is taken: the third of four.
  const auto median = [&](double RunFigures::*figure) {
    std::vector<double> values;
    for (const RunFigures& run : runs) values.push_back(run.*figure);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  RunFigures figures;
  figures.callsPerSecond = median(&RunFigures::callsPerSecond);
  figures.p50Ms = median(&RunFigures::p50Ms);
  figures.p99Ms = median(&RunFigures::p99Ms);
  figures.p999Ms = median(&RunFigures::p999Ms);
  // Counts are added up over the runs, not reduced to a median.
  for (const RunFigures& run : runs) {
    figures.calls += run.calls;
    figures.warmUpCalls += run.warmUpCalls;
    figures.failures += run.failures;
    if (figures.firstError.empty()) figures.firstError = run.firstError;
  }
  return figures;
}

}  // namespace bench
