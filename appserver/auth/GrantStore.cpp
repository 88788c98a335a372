/*
 * Keeps the right of each user on each company, one row for each pair, and reads them back by user
 * or for everyone. A missing user or grant is reported as a UserError, while other database errors
 * pass through unchanged. StoredRights runs the same query at each call, on the calling thread's
 * connection.
 */
#include "appserver/auth/GrantStore.h"

#include "appserver/auth/StoreWrite.h"
#include "appserver/auth/UserStore.h"
#include "db/DatabaseError.h"

namespace appserver::auth {

namespace {

// Needs a unique key on user and company. Granting "consultar" and then "alterar" on one company
// leaves a single row with "alterar".
const QString kUpsert = QStringLiteral(
    "INSERT INTO DIREITOUSUARIO (NMUSUARIO, CDEMPRESA, IDDIREITO) VALUES (?, ?, ?)"
    " ON CONFLICT (NMUSUARIO, CDEMPRESA) DO UPDATE SET IDDIREITO = excluded.IDDIREITO");
const QString kDelete =
    QStringLiteral("DELETE FROM DIREITOUSUARIO WHERE NMUSUARIO = ? AND CDEMPRESA = ?");
const QString kSelectOfUser = QStringLiteral(
    "SELECT CDEMPRESA, IDDIREITO FROM DIREITOUSUARIO WHERE NMUSUARIO = ? ORDER BY CDEMPRESA");
const QString kSelectAll = QStringLiteral(
    "SELECT NMUSUARIO, CDEMPRESA, IDDIREITO FROM DIREITOUSUARIO ORDER BY NMUSUARIO, CDEMPRESA");

// A stored grant; a right the table's check would not have let in reads as none.
Grant storedGrant(const QVariant& company, const QVariant& right) {
  return {company.toString(), rightFromName(right.toString()).value_or(Right::None)};
}

}  // namespace

// Brings a code to its stored two-digit form: "1" becomes "01", while "", "001" and "1a" are
// refused. Without the padding "1" and "01" would be two different grants.
std::optional<QString> grantCompany(const QString& text) {
  if (text == kEveryCompany) return text;
  if (text.isEmpty() || text.size() > 2) return std::nullopt;
  for (const QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  return text.rightJustified(2, QLatin1Char('0'));
}

GrantStore::GrantStore(hoxdb::Connection& connection) : connection_(connection) {}

// Stores the company as given, so the caller passes it through grantCompany first.
void GrantStore::grant(const QString& user, const QString& company, Right right) {
  try {
    changeRows(connection_, kUpsert, {user, company, rightName(right)});
  } catch (const hoxdb::DatabaseError& error) {
    // The foreign key finds an unknown user during the insert itself, which leaves no gap between
    // a check and the write.
    if (connection_.dialect().isForeignKeyViolation(error.sqlError()))
      throw UserError(QStringLiteral("there is no user \"%1\"").arg(user).toStdString());
    throw;
  }
}

void GrantStore::revoke(const QString& user, const QString& company) {
  // The company must match the row exactly: a user who holds only the grant on every company has
  // none on "01" to revoke.
  if (changeRows(connection_, kDelete, {user, company}) < 1)
    throw UserError(
        QStringLiteral("user \"%1\" has no grant on company %2").arg(user, company).toStdString());
}

QList<Grant> GrantStore::grants(const QString& user) const {
  return connection_.read([&] {
    hoxdb::Rows rows = connection_.exec(kSelectOfUser, {user});
    QList<Grant> grants;
    while (rows.next()) grants.append(storedGrant(rows.value(0), rows.value(1)));
    return grants;
  });
}

QMap<QString, QList<Grant>> GrantStore::allGrants() const {
  return connection_.read([&] {
    hoxdb::Rows rows = connection_.exec(kSelectAll);
    QMap<QString, QList<Grant>> grants;
    // The first row of a user creates the list, so a user without grants has no entry in the map.
    while (rows.next())
      grants[rows.value(0).toString()].append(storedGrant(rows.value(1), rows.value(2)));
    return grants;
  });
}

// The store is made anew each time because the connection depends on the thread that calls.
QList<Grant> StoredRights::grants(const QString& user) {
  return GrantStore(connections_.connectionForThisThread()).grants(user);
}

}  // namespace appserver::auth
