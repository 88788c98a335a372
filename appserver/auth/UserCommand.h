#pragma once
// The "user" commands of hox-appserver, which manage the server's users in its database:
//   user add NAME | user passwd NAME | user remove NAME | user list
// A password is read from the terminal without echo (asked twice), or as one line from
// standard input when that is not a terminal; never from the command line.

#include <QString>
#include <QStringList>
#include <optional>

#include "db/ConnectionProvider.h"

namespace appserver::auth {

struct UserCommand {
  enum class Action { Add, Passwd, Remove, List };
  Action action = Action::List;
  QString name;
};

// The command in the positional arguments ("user", "add", "NAME"); nothing with `error` set
// when they are not a valid command.
std::optional<UserCommand> parseUserCommand(const QStringList& positional, QString* error);

// Runs the command on the database (already migrated); messages go to stdout and stderr.
// Returns the exit code: 0, or 1 when the command failed.
int runUserCommand(const UserCommand& command, hoxdb::ConnectionProvider& connections);

}  // namespace appserver::auth
