/*
 * Keeps one record per refused client address under one mutex, with times in milliseconds since
 * construction. refused() counts the refusal and returns the delay but does not wait itself;
 * succeeded() drops the record. Only refused() adds records, so it makes room first when the table
 * is full.
 */
#include "appserver/auth/LoginThrottle.h"

#include <QMutexLocker>
#include <algorithm>

namespace appserver::auth {

LoginThrottle::LoginThrottle(ThrottlePolicy policy) : policy_(policy) {
  clock_.start();
}

LoginThrottle::Refusal LoginThrottle::refused(const QHostAddress& client) {
  const QMutexLocker lock(&mutex_);
  const qint64 now = clock_.elapsed();
  if (records_.size() >= policy_.maxAddresses) forgetOldRecords(now);
  Record& record = records_[client];
  if (record.inARow > 0 && now - record.lastMs > policy_.forgetAfterMs) record.inARow = 0;
  ++record.inARow;
  record.lastMs = now;
  qint64 delay = 0;
  if (record.inARow > 1) {
    const int doublings = std::min(record.inARow - 2, 30);
    // With the default policy the second refusal gives 250 << 0 = 250 ms, the third 500 and the
    // seventh 250 << 5 = 8000, the ceiling. At most 30 doublings keep the 64-bit shift from
    // overflowing.
    delay = std::min<qint64>(qint64(policy_.firstDelayMs) << doublings, policy_.maxDelayMs);
  }
  return {record.inARow, int(delay)};
}

void LoginThrottle::succeeded(const QHostAddress& client) {
  const QMutexLocker lock(&mutex_);
  records_.remove(client);
}

void LoginThrottle::forgetOldRecords(qint64 nowMs) {
  records_.removeIf(
      [&](const auto& entry) { return nowMs - entry.value().lastMs > policy_.forgetAfterMs; });
  // Still full: someone is trying from very many addresses; keep the worst offenders.
  if (records_.size() >= policy_.maxAddresses) {
    QList<int> counts;
    for (const Record& record : std::as_const(records_)) counts.append(record.inARow);
    std::sort(counts.begin(), counts.end());
    const int keepFrom = counts.at(counts.size() / 2);
    // The middle count goes too, so more than half of the records are dropped.
    records_.removeIf([&](const auto& entry) { return entry.value().inARow <= keepFrom; });
  }
}

}  // namespace appserver::auth
