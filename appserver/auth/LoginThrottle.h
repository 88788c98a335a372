#pragma once
// Slows down guessing: counts the refused logins of each client address in a row and says how
// long to hold back the reply to the next refusal. The delay doubles from the second
// refusal on, up to a ceiling; a successful login, or a quiet spell, forgets the address.
// Thread-safe: the workers share one throttle.

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMutex>

namespace appserver::auth {

struct ThrottlePolicy {
  int firstDelayMs = 250;              // the delay of the second refusal in a row
  int maxDelayMs = 8000;               // no refusal waits longer
  int forgetAfterMs = 15 * 60 * 1000;  // refusals older than this no longer count
  int maxAddresses = 10000;            // addresses remembered at most
};

class LoginThrottle {
 public:
  explicit LoginThrottle(ThrottlePolicy policy = {});

  // Counts a refusal; returns how many there have been in a row and the delay for it.
  struct Refusal {
    int inARow = 0;
    int delayMs = 0;
  };
  Refusal refused(const QHostAddress& client);
  void succeeded(const QHostAddress& client);

 private:
  struct Record {
    int inARow = 0;
    qint64 lastMs = 0;
  };
  void forgetOldRecords(qint64 nowMs);

  const ThrottlePolicy policy_;
  QElapsedTimer clock_;
  QMutex mutex_;
  QHash<QHostAddress, Record> records_;
};

}  // namespace appserver::auth
