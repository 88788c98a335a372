#pragma once
// What the connections to one database have seen of it, shared between them so that the
// operator's log says once that the database was lost and once that it is back, however
// many connections and requests find out.

#include <QString>
#include <atomic>

#include "db/DbExport.h"

namespace hoxdb {

class DB_EXPORT ConnectionHealth {
 public:
  explicit ConnectionHealth(const QString& displayText) : displayText_(displayText) {}

  // How many losses have been logged; a connection notes it when it opens.
  int losses() const { return losses_.load(); }
  // A connection opened when losses() was `openedAt` found the database gone. Logs the loss
  // unless another connection of the same generation already did.
  void reportLoss(int openedAt, const QString& reason);
  // A connection opened again; logs the recovery when the database had been lost.
  void reportRestored();

 private:
  QString displayText_;
  std::atomic<int> losses_{0};
  std::atomic<bool> down_{false};
};

}  // namespace hoxdb
