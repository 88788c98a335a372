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
};

struct LoginSchedule {
  bool busy = false;  // turned away at once, not decided
  int waitMs = 0;     // how long the attempt waits before it is checked
};

struct PasswordChangeOutcome {
  std::optional<QString> refusal;  // why the password stayed as it was, for the user
};

class LoginService {
 public:
  virtual ~LoginService() = default;
  // True when every call but "login" and "ChangePassword" needs a successful login first.
  virtual bool required() const = 0;
  // Schedules an attempt of `user` from `client`; runs on a worker thread.
  virtual LoginSchedule schedule(const QString& user, const QHostAddress& client) = 0;
  // Checks a scheduled attempt once its wait is over; runs on a worker thread, whose database
  // connection it may use. `done` gets the outcome later on another thread, or at once on
  // this one; the caller passes it on to its own thread.
  virtual void check(const QString& user, const QString& password, const QHostAddress& client,
                     std::function<void(LoginOutcome)> done) = 0;
  // Replaces a user's password when `current` is the stored one and `replacement` fits the
  // password rules. It takes its turn in the schedule of `client` and `user` like a login: one
  // that would have to wait is refused unchecked; a wrong current password counts as a
  // refused login.
  virtual PasswordChangeOutcome changePassword(const QString& user, const QString& current,
                                               const QString& replacement,
                                               const QHostAddress& client) = 0;
};

}  // namespace appserver
