/*
 * Atomic operations pick one caller to log a loss and one to log the recovery, without a lock.
 */
#include "db/ConnectionHealth.h"

#include "db/DbLog.h"

namespace hoxdb {

void ConnectionHealth::reportLoss(int openedAt, const QString& reason) {
  // With losses_ at 2, the first caller holding 2 makes it 3 and logs; others holding 2 fail the
  // exchange and return.
  if (!losses_.compare_exchange_strong(openedAt, openedAt + 1)) return;
  down_ = true;
  qCWarning(lcDb, "database connection lost (%s): %s; reconnecting", qPrintable(displayText_),
            qPrintable(reason.simplified()));
}

void ConnectionHealth::reportRestored() {
  if (down_.exchange(false))
    qCInfo(lcDb, "database connection restored (%s)", qPrintable(displayText_));
}

}  // namespace hoxdb
