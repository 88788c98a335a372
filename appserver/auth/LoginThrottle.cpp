#include "appserver/auth/LoginThrottle.h"

#include <QMutexLocker>
#include <algorithm>

namespace appserver::auth {

namespace {

QString addressKey(const QHostAddress& client) {
  return QStringLiteral("a:") + client.toString();
}

QString userKey(const QString& user) {
  return QStringLiteral("u:") + user;
}

}  // namespace

LoginThrottle::LoginThrottle(ThrottlePolicy policy) : policy_(policy) {
  clock_.start();
}

qint64 LoginThrottle::intervalAfter(int inARow) const {
  if (inARow <= 0) return 0;
  const int doublings = std::min(inARow - 1, 30);
  return std::min<qint64>(qint64(policy_.firstDelayMs) << doublings, policy_.maxDelayMs);
}

std::pair<LoginThrottle::Record*, LoginThrottle::Record*> LoginThrottle::records(
    const QHostAddress& client, const QString& user, qint64 nowMs) {
  if (records_.size() >= policy_.maxRecords) forgetOldRecords(nowMs);
  const QString addressRecord = addressKey(client);
  const QString userRecord = userKey(user);
  // Both exist before either is held: an insertion may move the records.
  records_[addressRecord];
  records_[userRecord];
  std::pair<Record*, Record*> both{&records_[addressRecord], &records_[userRecord]};
  for (Record* record : {both.first, both.second})
    if (record->inARow > 0 && nowMs - record->lastMs > policy_.forgetAfterMs &&
        record->nextMs <= nowMs)
      *record = Record{};
  return both;
}

LoginThrottle::Slot LoginThrottle::schedule(const QHostAddress& client, const QString& user) {
  const QMutexLocker lock(&mutex_);
  const qint64 now = clock_.elapsed();
  auto [byAddress, byUser] = records(client, user, now);
  for (Record* record : {byAddress, byUser})
    if (record->nextMs <= now) record->reserved = 0;  // the turns given out have all come
  const int inARow = std::max(byAddress->inARow, byUser->inARow);
  if (inARow == 0) return {false, 0, 0};
  const qint64 decideAt = std::max({now, byAddress->nextMs, byUser->nextMs});
  if (decideAt - now > policy_.maxWaitMs) return {true, 0, inARow};
  // Reserved as if refused, and so are those ahead of it: an attempt behind this one waits
  // the interval that this one's refusal would bring.
  const int ahead = std::max(byAddress->reserved, byUser->reserved);
  byAddress->nextMs = byUser->nextMs = decideAt + intervalAfter(inARow + ahead + 1);
  byAddress->lastMs = byUser->lastMs = now;
  ++byAddress->reserved;
  ++byUser->reserved;
  return {false, int(decideAt - now), inARow};
}

bool LoginThrottle::claim(const QString& user) {
  const QMutexLocker lock(&mutex_);
  Record& record = records_[userKey(user)];
  if (record.checking) return false;
  record.checking = true;
  record.lastMs = clock_.elapsed();
  return true;
}

void LoginThrottle::release(const QString& user) {
  const QMutexLocker lock(&mutex_);
  const auto found = records_.find(userKey(user));
  if (found != records_.end()) found->checking = false;
}

int LoginThrottle::refused(const QHostAddress& client, const QString& user) {
  const QMutexLocker lock(&mutex_);
  const qint64 now = clock_.elapsed();
  auto [byAddress, byUser] = records(client, user, now);
  byUser->checking = false;
  int inARow = 0;
  for (Record* record : {byAddress, byUser}) {
    ++record->inARow;
    record->lastMs = now;
    inARow = std::max(inARow, record->inARow);
  }
  for (Record* record : {byAddress, byUser})
    record->nextMs = std::max(record->nextMs, now + intervalAfter(inARow));
  return inARow;
}

void LoginThrottle::succeeded(const QHostAddress& client, const QString& user) {
  const QMutexLocker lock(&mutex_);
  records_.remove(addressKey(client));
  records_.remove(userKey(user));
}

void LoginThrottle::forgetOldRecords(qint64 nowMs) {
  records_.removeIf([&](const auto& entry) {
    return nowMs - entry.value().lastMs > policy_.forgetAfterMs && entry.value().nextMs <= nowMs &&
           !entry.value().checking;
  });
  // Still full: someone is trying very many addresses or names; keep the worst offenders.
  if (records_.size() >= policy_.maxRecords) {
    QList<int> counts;
    for (const Record& record : std::as_const(records_)) counts.append(record.inARow);
    std::sort(counts.begin(), counts.end());
    const int keepFrom = counts.at(counts.size() / 2);
    records_.removeIf([&](const auto& entry) {
      return entry.value().inARow <= keepFrom && !entry.value().checking;
    });
  }
}

}  // namespace appserver::auth
