#include "ServerOptions.h"

#include <QCommandLineParser>

namespace appserver {

namespace {

// "HOST:PORT", or "[IPV6]:PORT"; HOST is a numeric address.
bool parseListen(const QString& text, QHostAddress& address, quint16& port) {
  const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
  if (colon <= 0) return false;
  QString host = text.left(colon);
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
    host = host.mid(1, host.size() - 2);
  bool ok = false;
  const uint number = text.mid(colon + 1).toUInt(&ok);
  if (!ok || number > 65535 || !address.setAddress(host)) return false;
  port = quint16(number);
  return true;
}

ParsedOptions failure(const QString& message) {
  return {std::nullopt, 2,
          QStringLiteral("hox-appserver: %1\nTry 'hox-appserver --help'.\n").arg(message)};
}

}  // namespace

ParsedOptions parseServerOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Application server of the asset-management parameters (HOX00400)."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help."));
  const QCommandLineOption listen(
      QStringLiteral("listen"),
      QStringLiteral("Address and port to listen on (default 127.0.0.1:%1; port 0 picks a free "
                     "one).")
          .arg(kDefaultPort),
      QStringLiteral("HOST:PORT"));
  const QCommandLineOption db(QStringLiteral("db"),
                              QStringLiteral("Database: an SQLite file (default ./hox00400.db) or "
                                             "postgresql://user@host:port/database[?schema=name]."),
                              QStringLiteral("LOCATION"));
  const QCommandLineOption demo(
      QStringLiteral("demo"),
      QStringLiteral("Fill in sample companies, supplier types, classifications and parameters."));
  const QCommandLineOption threads(
      QStringLiteral("threads"),
      QStringLiteral("Worker threads (default %1).").arg(kDefaultThreads), QStringLiteral("N"));
  parser.addOptions({help, listen, db, demo, threads});

  if (!parser.parse(arguments)) return failure(parser.errorText());
  if (parser.isSet(help)) return {std::nullopt, 0, parser.helpText()};
  if (!parser.positionalArguments().isEmpty())
    return failure(
        QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

  ServerOptions options;
  if (parser.isSet(listen) && !parseListen(parser.value(listen), options.address, options.port))
    return failure(QStringLiteral("--listen expects HOST:PORT with a numeric address, got '%1'")
                       .arg(parser.value(listen)));
  if (parser.isSet(db)) options.database = parser.value(db);
  options.demo = parser.isSet(demo);
  if (parser.isSet(threads)) {
    bool ok = false;
    options.threads = parser.value(threads).toInt(&ok);
    if (!ok || options.threads < 1 || options.threads > kMaxThreads)
      return failure(QStringLiteral("--threads expects a number from 1 to %1, got '%2'")
                         .arg(kMaxThreads)
                         .arg(parser.value(threads)));
  }
  return {options, 0, {}};
}

}  // namespace appserver
