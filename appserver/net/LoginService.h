#pragma once
// What the RPC server needs to check a "login": the server's users live behind this, so
// that the transport knows nothing of the database. `check` runs on a worker thread (several
// at once) and may use that thread's database connection.

#include <QHostAddress>
#include <QString>

namespace appserver {

struct LoginOutcome {
  bool accepted = false;
  int replyDelayMs = 0;  // how long the reply to a refused login is held back
};

class LoginService {
 public:
  virtual ~LoginService() = default;
  // True when every call but "login" needs a successful login first.
  virtual bool required() const = 0;
  // Checks a user's password; counts refusals per client address for the growing delay.
  virtual LoginOutcome check(const QString& user, const QString& password,
                             const QHostAddress& client) = 0;
};

}  // namespace appserver
