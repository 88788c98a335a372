#pragma once
// Rights on the companies' parameters, as the RPC server enforces them where a login is
// required: each grant names a company's code, or "*" for every company, and a right,
// "consultar" (read the parameters and their history) or "alterar" (read and save). Grants
// add up: the right on a company is the greater of its own grant and the grant for "*". A user
// without a grant has no right. Where no login is required, everybody may do everything.
//
// Each method of a module's method table says which companies a call concerns; before the
// handler runs, the server checks them against the user's grants as stored at the moment of
// the call (a read needs "consultar", a write "alterar"), so that a revoked right applies
// from the next call, also on connections that are open.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "appserver/net/SessionIdentity.h"
#include "wire/JsonText.h"

namespace appserver {

enum class Right { None = 0, Consultar = 1, Alterar = 2 };

// A grant's text for the company "every company".
inline const QString kEveryCompany = QStringLiteral("*");

struct Grant {
  QString company;  // a company's code, or kEveryCompany
  Right right = Right::None;
  friend bool operator==(const Grant&, const Grant&) = default;
};

// "consultar" or "alterar"; nothing for any other text (compared exactly).
std::optional<Right> rightFromName(const QString& name);
// "consultar", "alterar", or "" for Right::None.
QString rightName(Right right);

// The right that `grants` give on `company`.
Right rightOn(const QList<Grant>& grants, const QString& company);

// The refusal that the user reads: "Você não tem permissão para consultar os parâmetros da
// empresa 03." (or "... para alterar ..."); a long code is cut.
QString rightRefusalText(Right needed, const QString& company);

// The first of `companies` on which `grants` do not give `needed`, or nothing when they give
// it on all.
std::optional<QString> companyWithoutRight(const QList<Grant>& grants, Right needed,
                                           const QStringList& companies);

// The answer to a call of `method` refused for want of `needed` on `company`: a server result
// with the refusal text, logged for the operator with the client's address and the user.
wire::JsonText refuseWithoutRight(const SessionIdentity& caller, const QString& method,
                                  Right needed, const QString& company);

// What the RPC server reads the grants from; the users and their rights live behind this, so
// that the transport knows nothing of the database.
class RightsService {
 public:
  virtual ~RightsService() = default;
  // The grants of `user` as stored now, in company order ("*" first). Runs on a worker thread
  // (several at once) and may use that thread's database connection; throws on a failure.
  virtual QList<Grant> grants(const QString& user) = 0;
};

}  // namespace appserver
