#include "appserver/auth/Authenticator.h"

#include "appserver/auth/PasswordHash.h"
#include "appserver/auth/UserStore.h"
#include "appserver/net/NetLog.h"

namespace appserver::auth {

Authenticator::Authenticator(hoxdb::ConnectionProvider& connections, bool required,
                             ThrottlePolicy policy)
    : connections_(connections), required_(required), throttle_(policy) {
  decoyHash();  // made now, so that the first unknown user costs no more than the others
}

LoginOutcome Authenticator::check(const QString& user, const QString& password,
                                  const QHostAddress& client) {
  const UserStore users(connections_.connectionForThisThread());
  const std::optional<QString> stored = users.passwordHash(user);
  const bool matches = verifyPassword(stored ? *stored : decoyHash(), password.toUtf8());
  if (stored && matches) {
    throttle_.succeeded(client);
    return {true, 0};
  }
  const LoginThrottle::Refusal refusal = throttle_.refused(client);
  qCWarning(lcRpc).noquote() << QStringLiteral(
                                    "login refused for user \"%1\" from %2 (%3 in a row; reply "
                                    "held back %4 ms)")
                                    .arg(logSafe(user), client.toString())
                                    .arg(refusal.inARow)
                                    .arg(refusal.delayMs);
  return {false, refusal.delayMs};
}

}  // namespace appserver::auth
