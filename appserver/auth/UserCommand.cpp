#include "appserver/auth/UserCommand.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "appserver/auth/UserStore.h"
#include "db/DatabaseError.h"

namespace appserver::auth {

namespace {

// Turns the terminal's echo off for the lifetime of the scope.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// One line of standard input without its line end; nothing at end of input.
std::optional<QByteArray> readLine() {
  std::string line;
  int c = 0;
  bool any = false;
  while ((c = std::fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(char(c));
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  QByteArray bytes(line.data(), qsizetype(line.size()));
  sodium_memzero(line.data(), line.size());
  return bytes;
}

std::optional<QByteArray> promptHidden(const QString& prompt) {
  std::fprintf(stderr, "%s", qPrintable(prompt));
  std::fflush(stderr);
  std::optional<QByteArray> line;
  {
    const EchoOff echoOff(STDIN_FILENO);
    line = readLine();
  }
  std::fputs("\n", stderr);
  return line;
}

// The new password of `name`; throws UserError when none is given or the two differ.
QByteArray readNewPassword(const QString& name) {
  std::optional<QByteArray> password;
  if (::isatty(STDIN_FILENO)) {
    password = promptHidden(QStringLiteral("New password for %1: ").arg(name));
    const std::optional<QByteArray> again = promptHidden(QStringLiteral("Repeat it: "));
    if (password && (!again || *again != *password))
      throw UserError("the two passwords differ; nothing changed");
  } else {
    password = readLine();
  }
  if (!password || password->isEmpty())
    throw UserError("a password cannot be empty; nothing changed");
  return *password;
}

}  // namespace

std::optional<UserCommand> parseUserCommand(const QStringList& positional, QString* error) {
  static const QString usage = QStringLiteral(
      "expected 'user add NAME', 'user passwd NAME', 'user remove NAME' or 'user list'");
  if (positional.size() < 2 || positional.first() != QLatin1String("user")) {
    *error = usage;
    return std::nullopt;
  }
  const QString verb = positional.at(1);
  UserCommand command;
  if (verb == QLatin1String("list")) {
    if (positional.size() != 2) {
      *error = usage;
      return std::nullopt;
    }
    command.action = UserCommand::Action::List;
    return command;
  }
  if (verb == QLatin1String("add"))
    command.action = UserCommand::Action::Add;
  else if (verb == QLatin1String("passwd"))
    command.action = UserCommand::Action::Passwd;
  else if (verb == QLatin1String("remove"))
    command.action = UserCommand::Action::Remove;
  else {
    *error = usage;
    return std::nullopt;
  }
  if (positional.size() != 3) {
    *error = positional.size() > 3
                 ? QStringLiteral(
                       "'user %1' takes one name; a password never goes on the command "
                       "line (it is read from the terminal or standard input)")
                       .arg(verb)
                 : usage;
    return std::nullopt;
  }
  command.name = positional.at(2);
  if (const QString problem = userNameProblem(command.name); !problem.isEmpty()) {
    *error = problem;
    return std::nullopt;
  }
  return command;
}

int runUserCommand(const UserCommand& command, hoxdb::ConnectionProvider& connections) {
  try {
    hoxdb::ThreadConnectionScope scope(connections);
    UserStore users(connections.connectionForThisThread());
    switch (command.action) {
      case UserCommand::Action::List:
        for (const QString& name : users.names()) std::printf("%s\n", qPrintable(name));
        return 0;
      case UserCommand::Action::Add: {
        if (users.passwordHash(command.name))
          throw UserError(
              QStringLiteral("user \"%1\" already exists").arg(command.name).toStdString());
        QByteArray password = readNewPassword(command.name);
        users.add(command.name, password);
        sodium_memzero(password.data(), size_t(password.size()));
        std::fprintf(stderr, "user \"%s\" added\n", qPrintable(command.name));
        return 0;
      }
      case UserCommand::Action::Passwd: {
        if (!users.passwordHash(command.name))
          throw UserError(
              QStringLiteral("there is no user \"%1\"").arg(command.name).toStdString());
        QByteArray password = readNewPassword(command.name);
        users.setPassword(command.name, password);
        sodium_memzero(password.data(), size_t(password.size()));
        std::fprintf(stderr, "password of user \"%s\" changed\n", qPrintable(command.name));
        return 0;
      }
      case UserCommand::Action::Remove:
        users.remove(command.name);
        std::fprintf(stderr, "user \"%s\" removed\n", qPrintable(command.name));
        return 0;
    }
  } catch (const UserError& error) {
    std::fprintf(stderr, "hox-appserver: %s\n", error.what());
  } catch (const hoxdb::DatabaseError& error) {
    std::fprintf(stderr, "hox-appserver: %s\n", error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hox-appserver: %s\n", error.what());
  }
  return 1;
}

}  // namespace appserver::auth
