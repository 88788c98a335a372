/*
 * Turns the words after "user" into a checked UserCommand and then carries it out on the database.
 * parseUserCommand does what needs no database: it finds the verb, counts the arguments and checks
 * the name, company and right, so runUserCommand can rely on the fields its action uses.
 * runUserCommand builds both stores on this thread's connection and reads a password only for a
 * new user or a changed password. Listings go to stdout, prompts and messages to stderr, and an
 * exception becomes one line on stderr and exit code 1.
 */
#include "appserver/auth/UserCommand.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "appserver/auth/GrantStore.h"
#include "appserver/auth/PasswordPolicy.h"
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
    // TCSAFLUSH also discards input typed but not yet read, so keys pressed before the prompt do
    // not end up in the password. active_ stays false if the change fails, and the destructor then
    // leaves the terminal alone.
    active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  // A copy would restore the terminal a second time, possibly while another scope has the echo
  // off.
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
  // Tells an empty line from the end of input: a lone line end gives an empty array, while no byte
  // at all gives nothing. A last line without a line end still counts.
  bool any = false;
  while ((c = std::fgetc(stdin)) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(char(c));
  }
  if (!any) return std::nullopt;
  // Piped text may have CRLF line ends; the loop above stops at the LF and leaves the CR.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  QByteArray bytes(line.data(), qsizetype(line.size()));
  // The compiler may drop a memset on a buffer that is about to be freed, but not sodium_memzero.
  sodium_memzero(line.data(), line.size());
  return bytes;
}

std::optional<QByteArray> promptHidden(const QString& prompt) {
  std::fprintf(stderr, "%s", qPrintable(prompt));
  std::fflush(stderr);
  std::optional<QByteArray> line;
  {
    // The inner block ends the scope right after the line is read, so the echo is back before
    // anything else is printed.
    const EchoOff echoOff(STDIN_FILENO);
    line = readLine();
  }
  // The user's Enter was not echoed either, so the cursor is still on the prompt's line.
  std::fputs("\n", stderr);
  return line;
}

// The new password of `name`; throws UserError when none is given or the two differ.
QByteArray readNewPassword(const QString& name) {
  std::optional<QByteArray> password;
  // Only a terminal is asked twice, as typing blind invites mistakes; a script sends its password
  // as a single line.
  if (::isatty(STDIN_FILENO)) {
    password = promptHidden(QStringLiteral("New password for %1: ").arg(name));
    const std::optional<QByteArray> again = promptHidden(QStringLiteral("Repeat it: "));
    // When the first prompt met the end of input this test is skipped, and the check for an empty
    // password below reports it.
    if (password && (!again || *again != *password))
      throw UserError("the two passwords differ; nothing changed");
  } else {
    password = readLine();
  }
  if (!password || password->isEmpty())
    throw UserError("a password cannot be empty; nothing changed");
  if (const PasswordProblem problem = passwordProblem(name, *password);
      problem != PasswordProblem::None) {
    sodium_memzero(password->data(), size_t(password->size()));
    throw UserError(
        (passwordProblemForOperator(problem) + QStringLiteral("; nothing changed")).toStdString());
  }
  return *password;
}

const QString kUsage = QStringLiteral(
    "expected 'user add NAME', 'user passwd NAME', 'user remove NAME', 'user list', 'user grant "
    "NAME COMPANY consultar|alterar', 'user revoke NAME COMPANY' or 'user rights NAME'");

// The positional arguments each command takes after "user VERB".
struct Verb {
  const char* word;
  UserCommand::Action action;
  int arguments;
};
// The counts must agree with the positions parseUserCommand reads: "grant" has 3 because NAME,
// COMPANY and RIGHT are taken from arguments 0, 1 and 2.
constexpr Verb kVerbs[] = {
    {"add", UserCommand::Action::Add, 1},       {"passwd", UserCommand::Action::Passwd, 1},
    {"remove", UserCommand::Action::Remove, 1}, {"list", UserCommand::Action::List, 0},
    {"grant", UserCommand::Action::Grant, 3},   {"revoke", UserCommand::Action::Revoke, 2},
    {"rights", UserCommand::Action::Rights, 1},
};

// Returns the code in its zero-padded form, so "3" and "03" name the same company from here on;
// `error` is written only on failure.
std::optional<QString> companyArgument(const QString& text, QString* error) {
  std::optional<QString> company = grantCompany(text);
  if (!company)
    *error = QStringLiteral(
                 "'%1' is not a company: give its code (one or two digits) or * for every "
                 "company")
                 .arg(text);
  return company;
}

std::optional<Right> rightArgument(const QString& text, QString* error) {
  const std::optional<Right> right = rightFromName(text);
  if (!right) *error = QStringLiteral("'%1' is not a right: give consultar or alterar").arg(text);
  return right;
}

// A --grant value, COMPANY:RIGHT.
std::optional<Grant> grantOption(const QString& text, QString* error) {
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon < 0) {
    *error = QStringLiteral("--grant expects COMPANY:RIGHT (03:alterar, *:consultar), got '%1'")
                 .arg(text);
    return std::nullopt;
  }
  // Splits at the first colon: "3:alterar" gives company "03" and the right "alterar". The company
  // is checked first, so its message wins when both halves are wrong.
  const std::optional<QString> company = companyArgument(text.left(colon), error);
  if (!company) return std::nullopt;
  const std::optional<Right> right = rightArgument(text.mid(colon + 1), error);
  if (!right) return std::nullopt;
  return Grant{*company, *right};
}

QString grantsText(const QList<Grant>& grants, const QString& separator) {
  QStringList texts;
  for (const Grant& grant : grants)
    texts.append(QStringLiteral("%1 %2").arg(grant.company, rightName(grant.right)));
  return texts.join(separator);
}

}  // namespace

// The order of the checks matters: the verb gives the expected count, and the count must hold
// before any argument is read by position. `error` must not be null, as each refusal writes
// through it.
std::optional<UserCommand> parseUserCommand(const QStringList& positional,
                                            const QStringList& grantOptions, QString* error) {
  if (positional.size() < 2 || positional.first() != QLatin1String("user")) {
    *error = kUsage;
    return std::nullopt;
  }
  const QString verb = positional.at(1);
  const auto known = std::find_if(std::begin(kVerbs), std::end(kVerbs), [&](const Verb& each) {
    return verb == QLatin1String(each.word);
  });
  if (known == std::end(kVerbs)) {
    *error = kUsage;
    return std::nullopt;
  }
  UserCommand command;
  command.action = known->action;
  const QStringList arguments = positional.mid(2);
  // 'user add ana secret' has two arguments where one is expected, most likely a password, so it
  // gets the explanation; other wrong counts get the usage text.
  if (arguments.size() != known->arguments) {
    *error = arguments.size() > known->arguments && known->arguments == 1
                 ? QStringLiteral(
                       "'user %1' takes one name; a password never goes on the command "
                       "line (it is read from the terminal or standard input)")
                       .arg(verb)
                 : kUsage;
    return std::nullopt;
  }
  if (!grantOptions.isEmpty() && command.action != UserCommand::Action::Add) {
    *error = QStringLiteral(
        "--grant goes with 'user add' only; use 'user grant' for a user "
        "who exists");
    return std::nullopt;
  }
  // List has no NAME, so it must leave before the first argument is read.
  if (command.action == UserCommand::Action::List) return command;
  command.name = arguments.at(0);
  if (const QString problem = userNameProblem(command.name); !problem.isEmpty()) {
    *error = problem;
    return std::nullopt;
  }
  if (command.action == UserCommand::Action::Grant ||
      command.action == UserCommand::Action::Revoke) {
    const std::optional<QString> company = companyArgument(arguments.at(1), error);
    if (!company) return std::nullopt;
    command.company = *company;
  }
  if (command.action == UserCommand::Action::Grant) {
    const std::optional<Right> right = rightArgument(arguments.at(2), error);
    if (!right) return std::nullopt;
    // Grant carries exactly one entry, which runUserCommand takes with constFirst().
    command.grants = {{command.company, *right}};
  }
  // Only Add gets here with options, as the others were refused above. They keep their order, so
  // of two for the same company the later one replaces the earlier when they are stored.
  for (const QString& option : grantOptions) {
    const std::optional<Grant> grant = grantOption(option, error);
    if (!grant) return std::nullopt;
    command.grants.append(*grant);
  }
  return command;
}

int runUserCommand(const UserCommand& command, hoxdb::ConnectionProvider& connections) {
  try {
    // Declared before the stores, so it outlives them and the connection they refer to.
    hoxdb::ThreadConnectionScope scope(connections);
    UserStore users(connections.connectionForThisThread());
    GrantStore grants(connections.connectionForThisThread());
    // Any stored hash proves that the user exists. Passwd uses this to fail before prompting,
    // Revoke and Rights to tell an unknown user from one without grants.
    const auto requireUser = [&] {
      if (!users.passwordHash(command.name))
        throw UserError(QStringLiteral("there is no user \"%1\"").arg(command.name).toStdString());
    };
    switch (command.action) {
      case UserCommand::Action::List: {
        // One read covers everybody; a user missing from the map gets an empty list from value().
        const QMap<QString, QList<Grant>> all = grants.allGrants();
        for (const QString& name : users.names()) {
          const QList<Grant> own = all.value(name);
          // The temporary texts behind qPrintable live until the end of the whole printf
          // statement, so the pointers are still valid when it prints.
          std::printf("%s %s\n", qPrintable(name),
                      own.isEmpty() ? "(no grants)" : qPrintable(grantsText(own, ", ")));
        }
        return 0;
      }
      case UserCommand::Action::Add: {
        // Checked before the prompt, so that nobody types a password for a name that is taken.
        // users.add still catches a user added by someone else in the meantime.
        if (users.passwordHash(command.name))
          throw UserError(
              QStringLiteral("user \"%1\" already exists").arg(command.name).toStdString());
        QByteArray password = readNewPassword(command.name);
        users.add(command.name, password);
        sodium_memzero(password.data(), size_t(password.size()));
        // The user must be stored first, because a grant for an unknown name is a UserError.
        for (const Grant& grant : command.grants)
          grants.grant(command.name, grant.company, grant.right);
        std::fprintf(
            stderr, "user \"%s\" added (%s)\n", qPrintable(command.name),
            command.grants.isEmpty() ? "no grants" : qPrintable(grantsText(command.grants, ", ")));
        return 0;
      }
      case UserCommand::Action::Passwd: {
        requireUser();
        QByteArray password = readNewPassword(command.name);
        users.setPassword(command.name, password);
        sodium_memzero(password.data(), size_t(password.size()));
        std::fprintf(stderr, "password of user \"%s\" changed\n", qPrintable(command.name));
        return 0;
      }
      case UserCommand::Action::Remove:
        // No requireUser here: remove itself throws when no row was deleted.
        users.remove(command.name);
        std::fprintf(stderr, "user \"%s\" removed, with their grants\n", qPrintable(command.name));
        return 0;
      case UserCommand::Action::Grant: {
        const Grant& grant = command.grants.constFirst();
        grants.grant(command.name, grant.company, grant.right);
        std::fprintf(stderr, "user \"%s\" may now %s company %s\n", qPrintable(command.name),
                     qPrintable(rightName(grant.right)), qPrintable(grant.company));
        return 0;
      }
      case UserCommand::Action::Revoke:
        requireUser();
        grants.revoke(command.name, command.company);
        std::fprintf(stderr, "grant of user \"%s\" on company %s revoked\n",
                     qPrintable(command.name), qPrintable(command.company));
        return 0;
      case UserCommand::Action::Rights: {
        requireUser();
        const QList<Grant> own = grants.grants(command.name);
        // The notice goes to stderr, so a script reading stdout gets no line for a user without
        // grants.
        if (own.isEmpty())
          std::fprintf(stderr, "user \"%s\" has no grants\n", qPrintable(command.name));
        else
          std::printf("%s\n", qPrintable(grantsText(own, QStringLiteral("\n"))));
        return 0;
      }
    }
  } catch (const UserError& error) {
    std::fprintf(stderr, "hox-appserver: %s\n", error.what());
  } catch (const hoxdb::DatabaseError& error) {
    std::fprintf(stderr, "hox-appserver: %s\n", error.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hox-appserver: %s\n", error.what());
  }
  // Reached only after a caught exception, as each case above returns 0.
  return 1;
}

}  // namespace appserver::auth
