#pragma once
// Protected by default: off the loopback addresses the server speaks only TLS and serves only
// users who logged in, unless the operator chose --insecure on purpose. On loopback, login is
// required only with --require-login.

#include <QHostAddress>
#include <QString>

namespace appserver::auth {

struct ProtectionRequest {
  QHostAddress address;  // where the server listens
  bool tls = false;
  bool requireLogin = false;  // --require-login
  bool insecure = false;      // --insecure
  int userCount = 0;          // users in the database
};

struct ProtectionDecision {
  bool loginRequired = false;
  QString refusal;  // non-empty: the server must not start, and this one line says why
  QString warning;  // non-empty: the server starts, and the log must say this
};

ProtectionDecision decideProtection(const ProtectionRequest& request);

}  // namespace appserver::auth
