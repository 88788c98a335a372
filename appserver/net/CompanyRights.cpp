/*
 * Maps right names to ordered values, finds the strongest grant on a company and words the refusal
 * when it falls short. The functions keep no state: companyWithoutRight asks rightOn about each
 * company in turn, and the company it returns can go to refuseWithoutRight, which logs it and
 * builds the reply.
 */
#include "appserver/net/CompanyRights.h"

#include <algorithm>

#include "appserver/net/NetLog.h"
#include "wire/ServerResult.h"

namespace appserver {

std::optional<Right> rightFromName(const QString& name) {
  if (name == QLatin1String("consultar")) return Right::Consultar;
  if (name == QLatin1String("alterar")) return Right::Alterar;
  return std::nullopt;
}

QString rightName(Right right) {
  switch (right) {
    case Right::Consultar:
      return QStringLiteral("consultar");
    case Right::Alterar:
      return QStringLiteral("alterar");
    case Right::None:
      break;
  }
  return {};
}

Right rightOn(const QList<Grant>& grants, const QString& company) {
  // Without a matching grant this stays None. The maximum relies on the enum's order: "*" with
  // Consultar and "03" with Alterar give Alterar on "03".
  Right best = Right::None;
  for (const Grant& grant : grants)
    if (grant.company == company || grant.company == kEveryCompany)
      best = std::max(best, grant.right);
  return best;
}

QString rightRefusalText(Right needed, const QString& company) {
  // Codes are short; a long text sent as a code is cut so that the refusal stays readable.
  constexpr int kShownLength = 10;
  const QString shown =
      company.size() <= kShownLength ? company : company.left(kShownLength) + QStringLiteral("...");
  // Both values go into one arg call, so a "%1" inside the client's code is not replaced in turn.
  return QStringLiteral("Você não tem permissão para %1 os parâmetros da empresa %2.")
      .arg(rightName(needed), shown);
}

std::optional<QString> companyWithoutRight(const QList<Grant>& grants, Right needed,
                                           const QStringList& companies) {
  // An empty list passes whatever the grants are.
  for (const QString& company : companies)
    if (rightOn(grants, company) < needed) return company;
  return std::nullopt;
}

wire::JsonText refuseWithoutRight(const SessionIdentity& caller, const QString& method,
                                  Right needed, const QString& company) {
  qCWarning(lcRpc).noquote() << QStringLiteral(
                                    "%1 user \"%2\" has no right to %3 company %4: %5 refused")
                                    .arg(caller.peer, logSafe(caller.user), rightName(needed),
                                         logSafe(company, 20), logSafe(method));
  return wire::writeServerResult(wire::ServerResult::refused(rightRefusalText(needed, company)));
}

}  // namespace appserver
