#include "appserver/net/AddressCounts.h"

namespace appserver {

bool AddressCounts::tryAdd(const QHostAddress& address, int limit) {
  const QMutexLocker lock(&mutex_);
  int& count = counts_[address];
  if (count >= limit) {
    if (count == 0) counts_.remove(address);
    return false;
  }
  ++count;
  return true;
}

void AddressCounts::remove(const QHostAddress& address) {
  const QMutexLocker lock(&mutex_);
  const auto found = counts_.find(address);
  if (found == counts_.end()) return;
  if (--*found <= 0) counts_.erase(found);
}

}  // namespace appserver
