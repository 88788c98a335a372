#include "appserver/auth/Authenticator.h"

#include <algorithm>

#include "appserver/auth/PasswordHash.h"
#include "appserver/auth/PasswordPolicy.h"
#include "appserver/auth/UserStore.h"
#include "appserver/net/NetLog.h"

namespace appserver::auth {

Authenticator::Authenticator(hoxdb::ConnectionProvider& connections, bool required,
                             ThrottlePolicy policy, CheckCapacity capacity)
    : connections_(connections),
      required_(required),
      throttle_(policy),
      pool_(capacity.threads, capacity.queued) {
  decoyHash();  // made now, so that the first unknown user costs no more than the others
}

LoginSchedule Authenticator::schedule(const QString& user, const QHostAddress& client) {
  const LoginThrottle::Slot slot = throttle_.schedule(client, user);
  if (slot.refused) {
    logUncheckedRefusal(user, client, "too many attempts wait already; not checked");
    return {true, 0};
  }
  if (slot.waitMs > 0)
    qCInfo(lcRpc).noquote() << QStringLiteral(
                                   "login of user \"%1\" from %2 waits %3 ms (%4 refused in a row)")
                                   .arg(logSafe(user), client.toString())
                                   .arg(slot.waitMs)
                                   .arg(slot.inARow);
  return {false, slot.waitMs};
}

void Authenticator::check(const QString& user, const QString& password,
                          const QHostAddress& client, std::function<void(LoginOutcome)> done) {
  if (!throttle_.claim(user)) {
    done(LoginOutcome::Again);
    return;
  }
  std::optional<QString> stored;
  try {
    stored = UserStore(connections_.connectionForThisThread()).passwordHash(user);
  } catch (const std::exception& e) {
    throttle_.release(user);
    qCWarning(lcRpc).noquote() << QStringLiteral("login of user \"%1\" from %2 not checked: %3")
                                      .arg(logSafe(user), client.toString(),
                                           QString::fromUtf8(e.what()));
    done(LoginOutcome::Unavailable);
    return;
  }
  const bool started = pool_.tryRun([=, this] {
    const bool matches = verifyPassword(stored ? *stored : decoyHash(), password.toUtf8());
    unchecked_.endRow(client);
    if (stored && matches) {
      throttle_.succeeded(client, user);
      done(LoginOutcome::Accepted);
      return;
    }
    const int inARow = throttle_.refused(client, user);
    logRefusal(user, client, qPrintable(QStringLiteral("invalid credentials (%1 in a row)").arg(inARow)));
    done(LoginOutcome::Refused);
  });
  if (started) return;
  throttle_.release(user);
  logUncheckedRefusal(user, client, "too many password checks at once; not checked");
  done(LoginOutcome::Busy);
}

void Authenticator::logRefusal(const QString& user, const QHostAddress& client,
                               const char* why) const {
  qCWarning(lcRpc).noquote() << QStringLiteral("login refused for user \"%1\" from %2: %3")
                                    .arg(logSafe(user), client.toString(), QLatin1String(why));
}

void Authenticator::logUncheckedRefusal(const QString& user, const QHostAddress& client,
                                        const char* why) {
  const std::optional<qint64> inARow = unchecked_.count(client);
  if (!inARow) return;
  if (*inARow == 1) {
    logRefusal(user, client, why);
    return;
  }
  logRefusal(user, client,
             qPrintable(QStringLiteral("%1 (%2 refused without a check in a row from this address)")
                            .arg(QLatin1String(why))
                            .arg(*inARow)));
}

std::optional<QString> Authenticator::passwordRefusal(const QString& user,
                                                     const QString& replacement) const {
  const PasswordProblem problem = passwordProblem(user, replacement.toUtf8());
  if (problem == PasswordProblem::None) return std::nullopt;
  return passwordProblemForUser(problem);
}

void Authenticator::setPassword(const QString& user, const QString& replacement,
                                const QHostAddress& client) {
  UserStore(connections_.connectionForThisThread()).setPassword(user, replacement.toUtf8());
  qCInfo(lcRpc).noquote() << QStringLiteral("password of user \"%1\" changed from %2")
                                 .arg(logSafe(user), client.toString());
}

}  // namespace appserver::auth
