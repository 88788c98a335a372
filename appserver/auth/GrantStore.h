#pragma once
// The users' rights on the companies, in table DIREITOUSUARIO of the server's database: one
// grant per user and company code (or "*"), "consultar" or "alterar" (see
// appserver/net/CompanyRights.h). Throws hoxdb::DatabaseError on a database failure and
// UserError when an operation does not fit the users and grants there are.

#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "appserver/net/CompanyRights.h"
#include "db/Connection.h"
#include "db/ConnectionProvider.h"

namespace appserver::auth {

// A company as a grant names it: "*", or a code of one or two digits, zero-padded to two
// ("3" becomes "03"). Nothing when `text` is neither.
std::optional<QString> grantCompany(const QString& text);

class GrantStore {
 public:
  // Works on `connection`, the calling thread's.
  explicit GrantStore(hoxdb::Connection& connection);

  // Gives `user` the right on `company`, replacing the grant it had there; UserError when
  // there is no such user.
  void grant(const QString& user, const QString& company, Right right);
  // Takes away the user's grant on `company` (a grant on "*" only by "*"); UserError when
  // the user has none there.
  void revoke(const QString& user, const QString& company);
  // The user's grants in company order ("*" first).
  QList<Grant> grants(const QString& user) const;
  // Every user's grants, by user name.
  QMap<QString, QList<Grant>> allGrants() const;

 private:
  hoxdb::Connection& connection_;
};

// The grants of the user on each call's worker thread, read through that thread's connection.
class StoredRights : public RightsService {
 public:
  explicit StoredRights(hoxdb::ConnectionProvider& connections) : connections_(connections) {}
  QList<Grant> grants(const QString& user) override;

 private:
  hoxdb::ConnectionProvider& connections_;
};

}  // namespace appserver::auth
