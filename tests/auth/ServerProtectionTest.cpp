// The rule that keeps the server protected by default: off loopback only with TLS and
// required login, unless the operator chose --insecure, which is then always said.

#include <gtest/gtest.h>

#include "appserver/auth/ServerProtection.h"

namespace {

using appserver::auth::decideProtection;

TEST(ServerProtectionTest, DecidesLoginAndRefusesWhatWouldServeTheNetworkUnprotected) {
  const QHostAddress loopback(QHostAddress::LocalHost);
  const QHostAddress loopback6(QHostAddress::LocalHostIPv6);
  const QHostAddress any(QHostAddress::AnyIPv4);
  const QHostAddress lan(QStringLiteral("192.168.10.5"));
  struct Case {
    QHostAddress address;
    bool tls, requireLogin, insecure;
    int users;
    bool loginRequired;
    const char* refusal;  // part of the one-line reason, "" when it starts
    const char* warning;  // part of the warning, "" when none
  };
  const Case cases[] = {
      {loopback, false, false, false, 0, false, "", ""},
      {loopback6, false, false, false, 0, false, "", ""},
      {loopback, false, true, false, 0, true, "no users", ""},
      {loopback, false, true, false, 1, true, "", ""},
      {loopback, false, false, true, 0, false, "", "without TLS and without login"},
      {any, false, false, false, 5, true, "without TLS", ""},
      {lan, false, true, false, 5, true, "without TLS", ""},
      {lan, true, false, false, 0, true, "no users", ""},
      {lan, true, false, false, 2, true, "", ""},
      {any, false, false, true, 0, false, "", "serving 0.0.0.0 without TLS and without login"},
      {lan, false, true, true, 1, true, "", "without TLS;"},
      {lan, true, false, true, 0, false, "", "without login"},
      {lan, true, true, true, 1, true, "", "--insecure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toString().toStdString() + (c.tls ? " tls" : "") +
                 (c.requireLogin ? " require-login" : "") + (c.insecure ? " insecure" : ""));
    const auto decision = decideProtection({c.address, c.tls, c.requireLogin, c.insecure, c.users});
    EXPECT_EQ(decision.loginRequired, c.loginRequired);
    if (*c.refusal)
      EXPECT_TRUE(decision.refusal.contains(c.refusal)) << decision.refusal.toStdString();
    else
      EXPECT_TRUE(decision.refusal.isEmpty()) << decision.refusal.toStdString();
    EXPECT_FALSE(decision.refusal.contains('\n'));
    if (*c.warning)
      EXPECT_TRUE(decision.warning.contains(c.warning)) << decision.warning.toStdString();
    else
      EXPECT_TRUE(decision.warning.isEmpty()) << decision.warning.toStdString();
  }
}

}  // namespace
