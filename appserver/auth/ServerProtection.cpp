/*
 * Decides from the listening address, the options and the number of users whether the server may
 * start and whether it asks for a login. It only fills in the decision; printing it and stopping
 * are left to the caller. A refusal returns at once, so a decision never holds both a refusal and
 * a warning.
 */
#include "appserver/auth/ServerProtection.h"

#include <QStringList>

namespace appserver::auth {

ProtectionDecision decideProtection(const ProtectionRequest& request) {
  ProtectionDecision decision;
  const bool loopback = request.address.isLoopback();
  // --insecure lifts the login that an outside address brings, but not one asked for with
  // --require-login.
  decision.loginRequired = request.requireLogin || (!loopback && !request.insecure);
  const QString address = request.address.toString();
  if (!loopback && !request.tls && !request.insecure) {
    decision.refusal = QStringLiteral(
                           "refusing to serve %1 without TLS: give --tls-cert and --tls-key, or "
                           "--insecure to serve it in clear text on purpose")
                           .arg(address);
    return decision;
  }
  // With no users nobody could log in, so the start is refused.
  if (decision.loginRequired && request.userCount == 0) {
    decision.refusal = QStringLiteral(
        "login is required but the database has no users: add one with "
        "'hox-appserver --db LOCATION user add NAME'");
    return decision;
  }
  if (request.insecure) {
    QStringList missing;
    // For example, an outside address with only --insecure gives "without TLS and without login";
    // with TLS and --require-login as well, nothing is missing and the short warning is used.
    if (!request.tls) missing << QStringLiteral("without TLS");
    if (!decision.loginRequired) missing << QStringLiteral("without login");
    decision.warning =
        missing.isEmpty() ? QStringLiteral("started with --insecure")
                          : QStringLiteral(
                                "INSECURE (--insecure): serving %1 %2; anyone who reaches the port "
                                "can read and change the data")
                                .arg(address, missing.join(QStringLiteral(" and ")));
  }
  return decision;
}

}  // namespace appserver::auth
