#pragma once
// What the RPC server needs to decide a "login": the server's users live behind this, so
// that the transport knows nothing of the database. An attempt is first scheduled (it may
// have to wait out the penalty of earlier refusals, or be turned away at once), then checked.

#include <QHostAddress>
#include <QString>
#include <functional>
#include <optional>

namespace appserver {

enum class LoginOutcome {
  Accepted,
  Refused,  // unknown user or wrong password
  Busy,     // not decided: too many attempts wait already
  Again,    // not decided: another attempt of the same user is being checked; schedule again
  Unavailable,  // not decided: the user's stored password could not be read (database error)
};

struct LoginSchedule {
  bool busy = false;  // turned away at once, not decided
  int waitMs = 0;     // how long the attempt waits before it is checked
};

class LoginService {
 public:
  virtual ~LoginService() = default;
  // True when every call but "login" and "ChangePassword" needs a successful login first.
  virtual bool required() const = 0;
  // Schedules an attempt of `user` from `client`; runs on a worker thread.
  virtual LoginSchedule schedule(const QString& user, const QHostAddress& client) = 0;
  // Checks a scheduled attempt once its wait is over; runs on a worker thread, whose database
  // connection it may use. Only one attempt of a user name is checked at a time: while one is,
  // another gets LoginOutcome::Again and is to be scheduled anew a moment later, so that it
  // meets the penalty that the first one's refusal brings. `done` gets the outcome later on another thread, or at once on
  // this one; the caller passes it on to its own thread.
  virtual void check(const QString& user, const QString& password, const QHostAddress& client,
                     std::function<void(LoginOutcome)> done) = 0;
  // Why `replacement` cannot be `user`'s new password (the password rules), for the user;
  // nothing when it can. Checked before the attempt is scheduled.
  virtual std::optional<QString> passwordRefusal(const QString& user,
                                                 const QString& replacement) const = 0;
  // Stores `replacement` as `user`'s password once a "ChangePassword" attempt, scheduled and
  // checked like a login with the current password, was accepted; runs on a worker thread.
  virtual void setPassword(const QString& user, const QString& replacement,
                           const QHostAddress& client) = 0;
};

}  // namespace appserver
