#pragma once
// The server's check of a "login" and of a "ChangePassword": the user's stored hash (or a
// decoy hash for an unknown user, so that both cost the same), the throttle of repeated
// refusals, which both count alike, and a log line for each refusal, which names the user and
// the address and never the password (of the refusals without a check, a few of each row).

#include <QThread>
#include <memory>

#include "appserver/auth/CheckPool.h"
#include "appserver/auth/LoginThrottle.h"
#include "appserver/auth/UncheckedRefusals.h"
#include "appserver/net/LoginService.h"
#include "db/ConnectionProvider.h"

namespace appserver::auth {

struct CheckCapacity {
  int threads = defaultCheckThreads(QThread::idealThreadCount());  // checks at once
  int queued = 128;                                                // checks waiting at most
};

class Authenticator : public LoginService {
 public:
  // Reads the users through the calling worker thread's connection of `connections`.
  Authenticator(hoxdb::ConnectionProvider& connections, bool required, ThrottlePolicy policy = {},
                CheckCapacity capacity = {});

  bool required() const override { return required_; }
  LoginSchedule schedule(const QString& user, const QHostAddress& client) override;
  void check(const QString& user, const QString& password, const QHostAddress& client,
             std::function<void(LoginOutcome)> done) override;
  std::optional<QString> passwordRefusal(const QString& user,
                                         const QString& replacement) const override;
  void setPassword(const QString& user, const QString& replacement,
                   const QHostAddress& client) override;

 private:
  void logRefusal(const QString& user, const QHostAddress& client, const char* why) const;
  void logUncheckedRefusal(const QString& user, const QHostAddress& client, const char* why);

  hoxdb::ConnectionProvider& connections_;
  const bool required_;
  LoginThrottle throttle_;
  UncheckedRefusals unchecked_;
  CheckPool pool_;  // last: its checks use the members above
};

}  // namespace appserver::auth
