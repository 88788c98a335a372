#pragma once
// How many connections each client address holds, for the per-address limit. Counted on
// the listener thread when a connection is accepted, and given back from the worker's
// thread when it closes.

#include <QHash>
#include <QHostAddress>
#include <QMutex>

namespace appserver {

class AddressCounts {
 public:
  // Counts one more connection of `address` unless it holds `limit` already.
  bool tryAdd(const QHostAddress& address, int limit);
  void remove(const QHostAddress& address);

 private:
  QMutex mutex_;
  QHash<QHostAddress, int> counts_;
};

}  // namespace appserver
