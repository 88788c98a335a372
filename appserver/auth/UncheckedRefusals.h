#pragma once
// Counts the logins of each client address refused without a password check (its attempts
// wait already, or the checks are full). Those cost a client nothing, so a script can send
// thousands a second; logging each would bury the log. Of the refusals in a row from one
// address, only the 1st, 10th, 100th, ... are logged, with their count; a decided attempt of
// that address ends the row. Thread-safe: the workers and the check pool share one.

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <optional>

namespace appserver::auth {

class UncheckedRefusals {
 public:
  // Counts one refusal of `client`; its number in the row when that one is to be logged.
  std::optional<qint64> count(const QHostAddress& client);
  // An attempt of `client` was decided: its row starts again.
  void endRow(const QHostAddress& client);

 private:
  static constexpr qsizetype kMaxAddresses = 10000;  // beyond, the rows start again

  QMutex mutex_;
  QHash<QHostAddress, qint64> inARow_;
};

}  // namespace appserver::auth
