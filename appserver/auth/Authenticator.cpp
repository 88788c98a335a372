/*
 * Checks logins and password changes against the stored hashes. Both go through verify, so they
 * share one throttle, and both translate its result into their own outcome. Nothing sleeps here:
 * the delay is handed back for the caller to apply.
 */
#include "appserver/auth/Authenticator.h"

#include <algorithm>

#include "appserver/auth/PasswordHash.h"
#include "appserver/auth/PasswordPolicy.h"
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
  const int delayMs = verify(user, password, client, "login");
  // A delay of 0 is still a refusal; only a negative value means a match.
  return {delayMs < 0, std::max(delayMs, 0)};
}

PasswordChangeOutcome Authenticator::changePassword(const QString& user, const QString& current,
                                                    const QString& replacement,
                                                    const QHostAddress& client) {
  const QByteArray newPassword = replacement.toUtf8();
  // The new password is judged before the current one is verified, so one that breaks the policy
  // costs no hashing and does not count as a refusal.
  if (const PasswordProblem problem = passwordProblem(user, newPassword);
      problem != PasswordProblem::None)
    return {passwordProblemForUser(problem), 0};
  const int delayMs = verify(user, current, client, "password change");
  // One text for an unknown user and a wrong password, so the reply does not tell which it was.
  if (delayMs >= 0) return {QStringLiteral("Usuário ou senha atual inválidos."), delayMs};
  UserStore(connections_.connectionForThisThread()).setPassword(user, newPassword);
  qCInfo(lcRpc).noquote() << QStringLiteral("password of user \"%1\" changed from %2")
                                 .arg(logSafe(user), client.toString());
  return {};
}

int Authenticator::verify(const QString& user, const QString& password, const QHostAddress& client,
                          const char* what) {
  const UserStore users(connections_.connectionForThisThread());
  const std::optional<QString> stored = users.passwordHash(user);
  // Runs for an unknown user as well, to take the same time. The test of `stored` below is
  // therefore essential: without it, a password that fits the decoy would log in a user who does
  // not exist.
  const bool matches = verifyPassword(stored ? *stored : decoyHash(), password.toUtf8());
  if (stored && matches) {
    throttle_.succeeded(client);
    return -1;
  }
  // The throttle is given the address and not the user, so trying many names from one address does
  // not start the count afresh.
  const LoginThrottle::Refusal refusal = throttle_.refused(client);
  qCWarning(lcRpc).noquote() << QStringLiteral(
                                    "%1 refused for user \"%2\" from %3 (%4 in a row; reply "
                                    "held back %5 ms)")
                                    .arg(QLatin1String(what), logSafe(user), client.toString())
                                    .arg(refusal.inARow)
                                    .arg(refusal.delayMs);
  return refusal.delayMs;
}

}  // namespace appserver::auth
