#include "appserver/ServerOptions.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <algorithm>

#include "appserver/ConfigFile.h"
#include "hox/Version.h"

namespace appserver {

namespace {

// "HOST:PORT", or "[IPV6]:PORT"; HOST is a numeric address.
bool parseListen(const QString& text, QHostAddress& address, quint16& port) {
  // The last colon separates the port, because an IPv6 address has colons of its own: "[::1]:4000"
  // gives "[::1]" and "4000", and the brackets are then dropped.
  const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
  if (colon <= 0) return false;
  QString host = text.left(colon);
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
    host = host.mid(1, host.size() - 2);
  bool ok = false;
  const uint number = text.mid(colon + 1).toUInt(&ok);
  // The range is checked before the cast below, which would turn 65536 into port 0. Port 0 itself
  // passes, and a host name such as "localhost" fails in setAddress.
  if (!ok || number > 65535 || !address.setAddress(host)) return false;
  port = quint16(number);
  return true;
}

// A whole number from `minimum` to `maximum`, or nothing.
std::optional<int> boundedNumber(const QString& text, int minimum, int maximum) {
  bool ok = false;
  const int number = text.toInt(&ok);
  // toInt also reports failure for empty text and for numbers too large for an int, so neither
  // reaches the comparison as a false 0.
  if (!ok || number < minimum || number > maximum) return std::nullopt;
  return number;
}

// For exit code 2. An unreadable file or a malformed line in it returns 1 without coming through
// here, but a well-formed line with a bad value, such as "threads = 500", is caught by the later
// checks and ends here, named as --threads.
ParsedOptions failure(const QString& message) {
  return {std::nullopt, 2,
          QStringLiteral("hox-appserver: %1\nTry 'hox-appserver --help'.\n").arg(message)};
}

}  // namespace

ParsedOptions parseServerOptions(const QStringList& arguments, const QString& defaultConfigFile) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral(
          "Application server of the asset management modules.\n"
          "Settings come from the command line, then the config file (%1 when present, or\n"
          "--config FILE): one 'key = value' a line, the keys being the long options below\n"
          "without '--', 'true' or 'false' for those without a value.\n"
          "Environment: HOX_DB_PASSWORD (the PostgreSQL password; else the systemd credential\n"
          "'db-password' in CREDENTIALS_DIRECTORY, else libpq's PGPASSWORD or ~/.pgpass),\n"
          "libpq's PG* variables, NOTIFY_SOCKET (readiness for systemd), JOURNAL_STREAM\n"
          "(log priorities for the journal), QT_LOGGING_RULES (log rules per category, over\n"
          "--log-level).\n"
          "Exit codes: 0 stopped by SIGTERM or SIGINT, or after --help or --version; 1 cannot\n"
          "start (database, address, protection, config file); 2 bad option.")
          .arg(defaultConfigFile));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help."));
  const QCommandLineOption version(QStringLiteral("version"),
                                   QStringLiteral("Show the version and the commit, and exit."));
  const QCommandLineOption config(
      QStringLiteral("config"),
      QStringLiteral("Config file to read (default %1, read when present).").arg(defaultConfigFile),
      QStringLiteral("FILE"));
  const QCommandLineOption listen(
      QStringLiteral("listen"),
      QStringLiteral("Address and port to listen on (default 127.0.0.1:%1; port 0 picks a free "
                     "one).")
          .arg(kDefaultPort),
      QStringLiteral("HOST:PORT"));
  const QCommandLineOption db(
      QStringLiteral("db"),
      QStringLiteral(
          "Database: an SQLite file (default ./" HOX_DEFAULT_DATABASE ") or "
          "postgresql://user@host:port[,host:port...]/database[?schema=name&libpq's options]."),
      QStringLiteral("LOCATION"));
  const QCommandLineOption demo(QStringLiteral("demo"),
                                QStringLiteral("Fill in the sample rows of the modules served."));
  const QCommandLineOption dbConnections(
      QStringList{QStringLiteral("db-connections"), QStringLiteral("threads")},
      QStringLiteral("Database connections the server holds at most, one per worker thread, "
                     "so also the requests served at once; on PostgreSQL each opens when a "
                     "request first needs it (default: for PostgreSQL four per processor "
                     "core, 8 to 64; for SQLite one per core, 2 to 8, opened at start). "
                     "--threads is its former name."),
      QStringLiteral("N"));
  const QCommandLineOption idleTimeout(
      QStringLiteral("idle-timeout"),
      QStringLiteral("Close a connection after this long without a complete request (default "
                     "%1).")
          .arg(kDefaultIdleTimeoutSeconds),
      QStringLiteral("SECONDS"));
  const QCommandLineOption frameTimeout(
      QStringLiteral("frame-timeout"),
      QStringLiteral("Close a connection whose started request line is not complete after "
                     "this long (default %1).")
          .arg(kDefaultFrameTimeoutSeconds),
      QStringLiteral("SECONDS"));
  const QCommandLineOption maxBuffered(
      QStringLiteral("max-buffered"),
      QStringLiteral("Input and output that all connections together may hold; near it a "
                     "line begun waits, and connections holding more than their share are "
                     "closed (default %1).")
          .arg(kDefaultMaxBufferedMiB),
      QStringLiteral("MiB"));
  const QCommandLineOption loginTimeout(
      QStringLiteral("login-timeout"),
      QStringLiteral("When a login is required, close a connection not logged in after this "
                     "long (default %1).")
          .arg(kDefaultLoginTimeoutSeconds),
      QStringLiteral("SECONDS"));
  const QCommandLineOption maxConnections(
      QStringLiteral("max-connections"),
      QStringLiteral("Connections served at once; more are closed on accept (default as many "
                     "as the hard open-file limit leaves room for)."),
      QStringLiteral("N"));
  const QCommandLineOption maxPerAddress(
      QStringLiteral("max-connections-per-address"),
      QStringLiteral("Connections one client address may hold; more are closed on accept "
                     "(default a quarter of --max-connections; loopback is not limited "
                     "while no login is required)."),
      QStringLiteral("N"));
  const QCommandLineOption tlsCert(
      QStringLiteral("tls-cert"),
      QStringLiteral("Speak TLS (1.2 or later) with this certificate (PEM; the chain after it)."),
      QStringLiteral("FILE"));
  const QCommandLineOption tlsKey(QStringLiteral("tls-key"),
                                  QStringLiteral("The certificate's private key (PEM)."),
                                  QStringLiteral("FILE"));
  const QCommandLineOption requireLogin(
      QStringLiteral("require-login"),
      QStringLiteral("Require a login also on loopback (always required elsewhere)."));
  const QCommandLineOption insecure(
      QStringLiteral("insecure"),
      QStringLiteral("Allow serving a non-loopback address without TLS or login."));
  const QCommandLineOption logLevel(
      QStringLiteral("log-level"),
      QStringLiteral("What the log keeps: debug (each session's steps too), info (default: one "
                     "line per session) or warning."),
      QStringLiteral("LEVEL"));
  const QCommandLineOption grant(
      QStringLiteral("grant"),
      QStringLiteral("With 'user add': give the new user a right, RIGHT consultar or alterar on "
                     "COMPANY, a company's code or * for every company (may be repeated)."),
      QStringLiteral("COMPANY:RIGHT"));
  // Every option that a config file may set as well (not those of a single command).
  const QList<QCommandLineOption> settings = {
      listen,       db,          demo,         dbConnections,  idleTimeout,
      frameTimeout, maxBuffered, loginTimeout, maxConnections, maxPerAddress,
      tlsCert,      tlsKey,      requireLogin, insecure,       logLevel};
  parser.addOptions(settings);
  parser.addOptions({help, version, config, grant});
  parser.addPositionalArgument(
      QStringLiteral("user"),
      QStringLiteral("'user add NAME', 'user passwd NAME', 'user remove NAME', 'user list', "
                     "'user grant NAME COMPANY consultar|alterar', 'user revoke NAME COMPANY', "
                     "'user rights NAME': manage the server's users and their rights (the "
                     "password is read from the terminal or stdin)."),
      QStringLiteral("[user ...]"));

  if (!parser.parse(arguments)) return failure(parser.errorText());
  if (parser.isSet(help)) return {std::nullopt, 0, parser.helpText()};
  if (parser.isSet(version))
    return {std::nullopt, 0, QStringLiteral("hox-appserver " HOX_VERSION_TEXT "\n")};
  const QString configFile = parser.isSet(config)                    ? parser.value(config)
                             : QFileInfo(defaultConfigFile).isFile() ? defaultConfigFile
                                                                     : QString();
  if (!configFile.isEmpty()) {
    const ConfigArguments fromFile = readConfigFile(configFile, settings);
    if (!fromFile.error.isEmpty())
      return {std::nullopt, 1, QStringLiteral("hox-appserver: %1\n").arg(fromFile.error)};
    // The file's settings first: for an option given twice the last value counts.
    if (!parser.parse(arguments.mid(0, 1) + fromFile.arguments + arguments.mid(1)))
      return failure(parser.errorText());
  }
  ServerOptions options;
  if (const QStringList positional = parser.positionalArguments(); !positional.isEmpty()) {
    if (positional.first() != QLatin1String("user"))
      return failure(QStringLiteral("unexpected argument '%1'").arg(positional.first()));
    QString error;
    options.userCommand = auth::parseUserCommand(positional, parser.values(grant), &error);
    if (!options.userCommand) return failure(error);
  } else if (parser.isSet(grant)) {
    return failure(QStringLiteral("--grant goes with 'user add' only"));
  }
  if (parser.isSet(listen) && !parseListen(parser.value(listen), options.address, options.port))
    return failure(QStringLiteral("--listen expects HOST:PORT with a numeric address, got '%1'")
                       .arg(parser.value(listen)));
  if (parser.isSet(db)) options.database = parser.value(db);
  options.demo = parser.isSet(demo);
  const struct {
    const QCommandLineOption& option;
    int& value;
    int maximum;
  } numbers[] = {
      {dbConnections, options.dbConnections, kMaxDbConnections},
      {idleTimeout, options.idleTimeoutSeconds, 24 * 3600},
      {frameTimeout, options.frameTimeoutSeconds, 3600},
      {maxBuffered, options.maxBufferedMiB, 1024 * 1024},
      {loginTimeout, options.loginTimeoutSeconds, 3600},
      {maxConnections, options.maxConnections, kMaxConnectionsAllowed},
      {maxPerAddress, options.maxConnectionsPerAddress, 1000000},
  };
  for (const auto& number : numbers) {
    if (!parser.isSet(number.option)) continue;
    const std::optional<int> value = boundedNumber(parser.value(number.option), 1, number.maximum);
    if (!value)
      return failure(QStringLiteral("--%1 expects a number from 1 to %2, got '%3'")
                         .arg(number.option.names().constFirst())
                         .arg(number.maximum)
                         .arg(parser.value(number.option)));
    number.value = *value;
  }
  options.tlsCertificate = parser.value(tlsCert);
  options.tlsKey = parser.value(tlsKey);
  if (options.tlsCertificate.isEmpty() != options.tlsKey.isEmpty())
    return failure(QStringLiteral("--tls-cert and --tls-key go together"));
  if (parser.isSet(logLevel)) {
    const std::optional<LogLevel> level = logLevelNamed(parser.value(logLevel));
    if (!level)
      return failure(QStringLiteral("--log-level expects debug, info or warning, got '%1'")
                         .arg(parser.value(logLevel)));
    options.logLevel = *level;
  }
  options.requireLogin = parser.isSet(requireLogin);
  options.insecure = parser.isSet(insecure);
  return {options, 0, {}};
}

int defaultConnectionsPerAddress(int maxConnections) {
  return std::max(1, maxConnections / 4);
}

// A core count of 0 or less is taken as 1. For a database server 1 core gives 4, raised to 8; 6
// cores give 24; 32 cores give 128, cut to 64. For SQLite 1 core gives 2, 6 give 6 and 16 give 8.
int defaultWorkerThreads(bool databaseServer, int cores) {
  cores = std::max(1, cores);
  return databaseServer ? std::clamp(4 * cores, 8, 64) : std::clamp(cores, 2, 8);
}

}  // namespace appserver
