#pragma once
// What the RPC server needs to check a "login": the server's users live behind this, so
// that the transport knows nothing of the database. `check` runs on a worker thread (several
// at once) and may use that thread's database connection.

#include <QHostAddress>
#include <QString>
#include <optional>

namespace appserver {

struct LoginOutcome {
  bool accepted = false;
  int replyDelayMs = 0;  // how long the reply to a refused login is held back
};

struct PasswordChangeOutcome {
  std::optional<QString> refusal;  // why the password stayed as it was, for the user
  int replyDelayMs = 0;            // how long the reply is held back, as for a refused login
};

class LoginService {
 public:
  virtual ~LoginService() = default;
  // True when every call but "login" and "ChangePassword" needs a successful login first.
  virtual bool required() const = 0;
  // Checks a user's password; counts refusals per client address for the growing delay.
  virtual LoginOutcome check(const QString& user, const QString& password,
                             const QHostAddress& client) = 0;
  // Replaces a user's password when `current` is the stored one and `replacement` fits the
  // password rules. A wrong current password counts as a refused login of `client`.
  virtual PasswordChangeOutcome changePassword(const QString& user, const QString& current,
                                               const QString& replacement,
                                               const QHostAddress& client) = 0;
};

}  // namespace appserver
