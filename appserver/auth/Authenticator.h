#pragma once
// The server's check of a "login" and of a "ChangePassword": the user's stored hash (or a
// decoy hash for an unknown user, so that both cost the same), the throttle of repeated
// refusals, which both count alike, and a log line for each refusal, which names the user and
// the address and never the password.

#include <memory>

#include "appserver/auth/LoginThrottle.h"
#include "appserver/net/LoginService.h"
#include "db/ConnectionProvider.h"

namespace appserver::auth {

class Authenticator : public LoginService {
 public:
  // Reads the users through the calling worker thread's connection of `connections`.
  Authenticator(hoxdb::ConnectionProvider& connections, bool required,
                ThrottlePolicy policy = {});

  bool required() const override { return required_; }
  LoginOutcome check(const QString& user, const QString& password,
                     const QHostAddress& client) override;
  PasswordChangeOutcome changePassword(const QString& user, const QString& current,
                                       const QString& replacement,
                                       const QHostAddress& client) override;

 private:
  // Checks the password against the stored hash and counts the outcome; -1 when it matches,
  // else the delay for the refusal's reply. `what` names the attempt in the log.
  int verify(const QString& user, const QString& password, const QHostAddress& client,
             const char* what);

  hoxdb::ConnectionProvider& connections_;
  const bool required_;
  LoginThrottle throttle_;
};

}  // namespace appserver::auth
