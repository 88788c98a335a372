#pragma once
// The server's check of a "login": the user's stored hash (or a decoy hash for an unknown
// user, so that both cost the same), the throttle of repeated refusals, and a log line for
// each refusal, which names the user and the address and never the password.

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

 private:
  hoxdb::ConnectionProvider& connections_;
  const bool required_;
  LoginThrottle throttle_;
};

}  // namespace appserver::auth
