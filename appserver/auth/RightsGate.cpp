/*
 * Builds the gate that looks up the caller's grants and answers a call with a refusal, or with
 * nothing to let it through.
 */
#include "appserver/auth/RightsGate.h"

#include "appserver/auth/GrantStore.h"

namespace appserver::auth {

MethodGate rightsGate() {
  return [](const MethodCall& call) -> std::optional<wire::JsonText> {
    // A method without a companies function passes before the grants are read, which saves a
    // query.
    if (!call.method.companies) return std::nullopt;
    const QStringList companies = call.method.companies(call.arguments);
    const Right needed = call.method.access == Access::Write ? Right::Alterar : Right::Consultar;
    // Read anew on each gated call, so a changed grant counts from the next one.
    const QList<Grant> grants = GrantStore(call.connection).grants(call.session.user);
    if (const std::optional<QString> company = companyWithoutRight(grants, needed, companies))
      return refuseWithoutRight(call.session, call.method.name, needed, *company);
    return std::nullopt;
  };
}

}  // namespace appserver::auth
