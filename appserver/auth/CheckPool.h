#pragma once
// A small fixed pool of threads for password checks, apart from the request workers: each
// check takes tens of milliseconds and tens of MiB on purpose, so only a few run at once, a
// bounded number more wait, and the rest are turned away at once.

#include <QThreadPool>
#include <atomic>
#include <functional>

namespace appserver::auth {

class CheckPool {
 public:
  // `threads` checks at once, `queued` more waiting.
  CheckPool(int threads, int queued);
  ~CheckPool();  // waits for the checks begun

  // Runs `check` on one of the pool's threads; false, and nothing run, when the pool is full.
  bool tryRun(std::function<void()> check);

 private:
  const int capacity_;
  std::atomic<int> inFlight_{0};
  QThreadPool pool_;  // last: it goes first, after its checks have ended
};

// Threads for password checks on a machine with `cores` cores: a few, never many.
int defaultCheckThreads(int cores);

}  // namespace appserver::auth
