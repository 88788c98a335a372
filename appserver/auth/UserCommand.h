#pragma once
// The "user" commands of hox-appserver, which manage the server's users and their rights in
// its database:
//   user add NAME [--grant COMPANY:RIGHT ...] | user passwd NAME | user remove NAME |
//   user list | user grant NAME COMPANY RIGHT | user revoke NAME COMPANY | user rights NAME
// COMPANY is a company's code or "*" for every company, RIGHT "consultar" or "alterar".
// A password is read from the terminal without echo (asked twice), or as one line from
// standard input when that is not a terminal; never from the command line. It must fit the
// password rules (PasswordPolicy.h).

#include <QString>
#include <QStringList>
#include <optional>

#include "appserver/net/CompanyRights.h"
#include "db/ConnectionProvider.h"

namespace appserver::auth {

struct UserCommand {
  enum class Action { Add, Passwd, Remove, List, Grant, Revoke, Rights };
  Action action = Action::List;
  QString name;
  QString company;      // Grant, Revoke
  QList<Grant> grants;  // Grant: the one grant; Add: those of --grant
};

// The command in the positional arguments ("user", "add", "NAME") and the values of the
// --grant options; nothing with `error` set when they are not a valid command.
std::optional<UserCommand> parseUserCommand(const QStringList& positional,
                                            const QStringList& grantOptions, QString* error);

// Runs the command on the database (already migrated); messages go to stdout and stderr.
// Returns the exit code: 0, or 1 when the command failed.
int runUserCommand(const UserCommand& command, hoxdb::ConnectionProvider& connections);

}  // namespace appserver::auth
