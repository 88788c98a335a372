/*
 * Reads and changes the users' rows through the connection given to the store. Changes go through
 * changeRows, which gives each statement its own transaction and reports how many rows it touched;
 * the store turns a count of zero or a duplicate name into a UserError. Passwords are hashed here,
 * so callers pass them in plain form.
 */
#include "appserver/auth/UserStore.h"

#include "appserver/auth/PasswordHash.h"
#include "appserver/auth/StoreWrite.h"
#include "db/WriteTransaction.h"

namespace appserver::auth {

QString userNameProblem(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("a user name cannot be empty");
  // size() counts UTF-16 units, which here equals characters: the loop below refuses surrogates,
  // and with them whatever needs two units.
  if (name.size() > kMaxUserNameLength)
    return QStringLiteral("a user name has at most %1 characters").arg(kMaxUserNameLength);
  for (const QChar c : name)
    if (c.isSpace() || c.category() == QChar::Other_Control ||
        c.category() == QChar::Other_Format || c.isSurrogate())
      return QStringLiteral("a user name cannot hold blanks or control characters");
  return {};
}

int changeRows(hoxdb::Connection& connection, const QString& sql, const QVariantList& values) {
  return connection.write([&] {
    hoxdb::WriteTransaction transaction(connection);
    // The commit follows the statement, so one that throws is never committed.
    const int changed = connection.exec(sql, values).numRowsAffected();
    transaction.commit();
    return changed;
  });
}

UserStore::UserStore(hoxdb::Connection& connection) : connection_(connection) {}

void UserStore::add(const QString& name, const QByteArray& password) {
  if (const QString problem = userNameProblem(name); !problem.isEmpty())
    throw UserError(problem.toStdString());
  // Hashing is slow on purpose, so it is done before the write transaction opens and does not
  // lengthen it.
  const QString hash = hashPassword(password);
  try {
    changeRows(connection_,
               QStringLiteral("INSERT INTO USUARIO (NMUSUARIO, HASHSENHA) VALUES (?, ?)"),
               {name, hash});
  } catch (const hoxdb::DatabaseError& error) {
    // The database's unique key decides, so of two processes adding the same name at once one gets
    // this message. Other database errors pass on unchanged.
    if (connection_.dialect().isUniqueViolation(error.sqlError()))
      throw UserError(QStringLiteral("user \"%1\" already exists").arg(name).toStdString());
    throw;
  }
}

void UserStore::setPassword(const QString& name, const QByteArray& password) {
  const QString hash = hashPassword(password);
  // No row matched means no such user; the hash has been computed by then, so callers check first
  // to save the work.
  if (changeRows(connection_,
                 QStringLiteral("UPDATE USUARIO SET HASHSENHA = ? WHERE NMUSUARIO = ?"),
                 {hash, name}) < 1)
    throw UserError(QStringLiteral("there is no user \"%1\"").arg(name).toStdString());
}

void UserStore::remove(const QString& name) {
  if (changeRows(connection_, QStringLiteral("DELETE FROM USUARIO WHERE NMUSUARIO = ?"), {name}) <
      1)
    throw UserError(QStringLiteral("there is no user \"%1\"").arg(name).toStdString());
}

QStringList UserStore::names() const {
  return connection_.read([&] {
    hoxdb::Rows rows =
        connection_.exec(QStringLiteral("SELECT NMUSUARIO FROM USUARIO ORDER BY NMUSUARIO"));
    QStringList names;
    while (rows.next()) names.append(rows.value(0).toString());
    return names;
  });
}

std::optional<QString> UserStore::passwordHash(const QString& name) const {
  // The return type is spelled out because the two returns, nullopt and a QString, would not
  // deduce to one type.
  return connection_.read([&]() -> std::optional<QString> {
    hoxdb::Rows rows = connection_.exec(
        QStringLiteral("SELECT HASHSENHA FROM USUARIO WHERE NMUSUARIO = ?"), {name});
    if (!rows.next()) return std::nullopt;
    return rows.value(0).toString();
  });
}

}  // namespace appserver::auth
