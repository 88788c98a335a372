#pragma once
// The server's users, in table USUARIO of the server's database: a name and the hash of the
// password (see PasswordHash.h); never the password itself. Throws hoxdb::DatabaseError on a
// database failure and UserError when an operation does not fit the users there are.

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "db/Connection.h"

namespace appserver::auth {

class UserError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The longest user name; names are compared exactly (case matters).
inline constexpr int kMaxUserNameLength = 64;

// Empty when `name` can be a user's name, else why not (for the operator).
QString userNameProblem(const QString& name);

class UserStore {
 public:
  // Works on `connection`, the calling thread's.
  explicit UserStore(hoxdb::Connection& connection);

  // Adds a user; UserError when the name is taken or not valid.
  void add(const QString& name, const QByteArray& password);
  // Sets a user's password; UserError when there is no such user.
  void setPassword(const QString& name, const QByteArray& password);
  // Removes a user; UserError when there is no such user.
  void remove(const QString& name);
  // The users' names in order.
  QStringList names() const;
  // The stored hash of a user's password, nothing for an unknown user.
  std::optional<QString> passwordHash(const QString& name) const;

 private:
  hoxdb::Connection& connection_;
};

}  // namespace appserver::auth
