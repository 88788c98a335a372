#include "appserver/auth/CheckPool.h"

#include <algorithm>

namespace appserver::auth {

CheckPool::CheckPool(int threads, int queued) : capacity_(std::max(1, threads) + std::max(0, queued)) {
  pool_.setMaxThreadCount(std::max(1, threads));
  pool_.setObjectName(QStringLiteral("login-checks"));
}

CheckPool::~CheckPool() {
  pool_.waitForDone();
}

bool CheckPool::tryRun(std::function<void()> check) {
  if (++inFlight_ > capacity_) {
    --inFlight_;
    return false;
  }
  pool_.start([this, check = std::move(check)] {
    check();
    --inFlight_;
  });
  return true;
}

int defaultCheckThreads(int cores) {
  return std::clamp(cores / 4, 1, 4);
}

}  // namespace appserver::auth
