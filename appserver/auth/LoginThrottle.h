#pragma once
// Slows down guessing: once an attempt to log in has been refused, the attempts of that
// client address and of that user name are scheduled so that at most one is decided in each
// penalty interval, on whatever connection they come and whatever their password. The
// interval doubles with each refusal in a row up to a ceiling; attempts scheduled ahead
// reserve the interval that their refusal would bring, so that many sent at once queue one
// behind the other as attempts in a row would. Only one
// attempt of a user name is checked at a time (claim), so that a burst on many connections
// before any refusal cannot run side by side either. A success, or a quiet spell, forgets the
// address and the user. Thread-safe: the workers share one.

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QString>

namespace appserver::auth {

struct ThrottlePolicy {
  int firstDelayMs = 250;              // the interval after the first refusal in a row
  int maxDelayMs = 8000;               // no interval is longer
  int forgetAfterMs = 15 * 60 * 1000;  // refusals older than this no longer count
  // An attempt that would wait longer is refused at once: under the 30 s that the reference
  // client waits for a reply, so that its user reads the refusal, not a server gone silent.
  int maxWaitMs = 20 * 1000;
  int maxRecords = 10000;              // addresses and user names remembered at most
};

class LoginThrottle {
 public:
  explicit LoginThrottle(ThrottlePolicy policy = {});

  struct Slot {
    bool refused = false;  // too many attempts wait already: this one is not decided at all
    int waitMs = 0;        // how long the attempt waits before it is decided
    int inARow = 0;        // refusals in a row of the address or the user so far
  };
  // Schedules the next attempt of `user` from `client`.
  Slot schedule(const QHostAddress& client, const QString& user);
  // Takes the check of `user`'s attempt: false while another attempt of that user is being
  // checked. refused(), succeeded() or release() give it back.
  bool claim(const QString& user);
  void release(const QString& user);
  // The attempt was refused: the next interval begins now and is longer.
  int refused(const QHostAddress& client, const QString& user);
  // The attempt was accepted: the address and the user start afresh.
  void succeeded(const QHostAddress& client, const QString& user);

 private:
  struct Record {
    int inARow = 0;
    qint64 lastMs = 0;
    qint64 nextMs = 0;  // no attempt is decided before this moment
    bool checking = false;  // of a user name: one of its attempts is being checked
    int reserved = 0;       // attempts scheduled since its turns last ran out
  };
  // The records of both keys, made when missing; both stay valid until the next change.
  std::pair<Record*, Record*> records(const QHostAddress& client, const QString& user,
                                      qint64 nowMs);
  void forgetOldRecords(qint64 nowMs);
  qint64 intervalAfter(int inARow) const;

  const ThrottlePolicy policy_;
  QElapsedTimer clock_;
  QMutex mutex_;
  QHash<QString, Record> records_;  // "a:" + address, "u:" + user name
};

}  // namespace appserver::auth
