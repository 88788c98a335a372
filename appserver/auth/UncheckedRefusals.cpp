#include "appserver/auth/UncheckedRefusals.h"

#include <QMutexLocker>

namespace appserver::auth {

namespace {

bool isPowerOfTen(qint64 n) {
  while (n >= 10 && n % 10 == 0) n /= 10;
  return n == 1;
}

}  // namespace

std::optional<qint64> UncheckedRefusals::count(const QHostAddress& client) {
  QMutexLocker lock(&mutex_);
  if (inARow_.size() >= kMaxAddresses && !inARow_.contains(client)) inARow_.clear();
  const qint64 n = ++inARow_[client];
  if (!isPowerOfTen(n)) return std::nullopt;
  return n;
}

void UncheckedRefusals::endRow(const QHostAddress& client) {
  QMutexLocker lock(&mutex_);
  inARow_.remove(client);
}

}  // namespace appserver::auth
