#include "host/HostSettings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <optional>

#include "vcl/ServerList.h"
#include "vcl/SysUtils.h"

namespace host {
namespace {

// One setting's value and where it was found, for messages that point at the right place.
struct Found {
  QString value;
  QString origin;
};

// Looks a setting up on the command line, then in the environment, then in the files (the
// user's own first, then the site's).
class SettingLookup {
 public:
  // Keeps references to the parser and environment and plain pointers to the files, so all of them
  // must outlive the lookup.
  SettingLookup(const QCommandLineParser& parser, const QProcessEnvironment& environment,
                QList<const QSettings*> files)
      : parser_(parser), environment_(environment), files_(std::move(files)) {}

  std::optional<Found> find(const QString& option, const QString& variable,
                            const QString& fileKey) const {
    return find(option, variable, QStringList{fileKey});
  }
  // Each file is looked up for `fileKeys` in their order before the next file is.
  std::optional<Found> find(const QString& option, const QString& variable,
                            const QStringList& fileKeys) const {
    if (parser_.isSet(option)) return Found{parser_.value(option), QLatin1String("--") + option};
    const QString fromEnvironment = environment_.value(variable);
    if (!fromEnvironment.isEmpty()) return Found{fromEnvironment, variable};
    for (const QSettings* file : files_) {
      for (const QString& fileKey : fileKeys) {
        const QString fromFile = textOf(file->value(fileKey));
        if (!fromFile.isEmpty())
          return Found{resolveFromFile(*file, fromFile, fileKey),
                       QStringLiteral("%1 [%2]").arg(file->fileName(), fileKey)};
      }
    }
    return std::nullopt;
  }

 private:
  // An INI value with unquoted commas ("a:4000,b:4000") is read as a list: its items joined
  // again, as they were written.
  static QString textOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList)
      return value.toStringList().join(QLatin1Char(','));
    return value.toString();
  }

  // A relative path in a settings file is relative to the file's folder.
  static QString resolveFromFile(const QSettings& file, const QString& value,
                                 const QString& fileKey) {
    const bool isPath = fileKey == QLatin1String("database/location") ||
                        fileKey == QLatin1String("modules/dir") ||
                        fileKey == QLatin1String("server/ca_file");
    // A value with a scheme, as a PostgreSQL location has, is not a file path and stays as it is.
    if (!isPath || value.contains(QLatin1String("://")) || QDir::isAbsolutePath(value))
      return value;
    // In a file /etc/app/host.ini, the value data/x.db becomes /etc/app/data/x.db. Values from the
    // command line or environment do not pass through here and stay as typed.
    return QFileInfo(file.fileName()).dir().filePath(value);
  }

  const QCommandLineParser& parser_;
  const QProcessEnvironment& environment_;
  QList<const QSettings*> files_;
};

// `invalid` names the setting with its adjective ("Porta ... inválida").
int parseNumber(const Found& found, int minimum, int maximum, const QString& invalid) {
  bool ok = false;
  // toInt clears ok for text that is not a whole number and for one too large for an int. For a
  // port from 1 to 65535, " 4000 " gives 4000, while "0", "65536" and "40x" raise the exception.
  const int number = found.value.trimmed().toInt(&ok);
  if (!ok || number < minimum || number > maximum)
    throw Exception(QStringLiteral("%1: \"%2\" (%3); use um número de %4 a %5.")
                        .arg(invalid, found.value, found.origin)
                        .arg(minimum)
                        .arg(maximum));
  return number;
}

// Option names without the leading dashes, shared by addOptions and the lookups so that both use
// the same spelling.
const QString kServerHost = QStringLiteral("server-host");
const QString kServerPort = QStringLiteral("server-port");
const QString kDatabase = QStringLiteral("db");
const QString kModulesDir = QStringLiteral("modules-dir");
const QString kConnectTimeout = QStringLiteral("connect-timeout");
const QString kReplyTimeout = QStringLiteral("reply-timeout");
const QString kServerTls = QStringLiteral("server-tls");
const QString kServerCa = QStringLiteral("server-ca");
const QString kSettingsFile = QStringLiteral("settings");
// Not an option but a key in the settings file, read by loadHostSettings and written by
// rememberServerUser.
const QString kUserKey = QStringLiteral("server/user");

bool parseFlag(const Found& found, const QString& invalid) {
  const QString value = found.value.trimmed().toLower();
  // find passes on no empty variable or file entry, so an empty text here comes from a value of
  // blanks only; it counts as true.
  if (value.isEmpty() || value == QLatin1String("1") || value == QLatin1String("true") ||
      value == QLatin1String("yes") || value == QLatin1String("sim"))
    return true;
  // The accented word needs QStringLiteral, since QLatin1String would read its UTF-8 bytes as
  // separate characters.
  if (value == QLatin1String("0") || value == QLatin1String("false") ||
      value == QLatin1String("no") || value == QStringLiteral("não") ||
      value == QLatin1String("nao"))
    return false;
  throw Exception(QStringLiteral("%1: \"%2\" (%3); use true ou false.")
                      .arg(invalid, found.value, found.origin));
}
const QString kOpen = QStringLiteral("open");
const QString kVersion = QStringLiteral("version");

void addOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(QStringLiteral(
      HOX_APPLICATION_TITLE
      ": the MDI host that opens the screen modules.\n"
      "Each setting is taken from the command line, else the environment (HOX_SERVER_HOST,\n"
      "HOX_SERVER_PORT, HOX_DB, HOX_MODULES_DIR, HOX_CONNECT_TIMEOUT_MS, HOX_REPLY_TIMEOUT_MS,\n"
      "HOX_SERVER_TLS, HOX_SERVER_CA), else the settings file ([server] servers or host, port,\n"
      "connect_timeout_ms, reply_timeout_ms, tls, ca_file; [database] location; [modules] dir),\n"
      "else its default. The user name of the last login is kept as [server] user.\n"
      "Several application servers are a list, host[:port] each, separated by commas\n"
      "(--server-host a,b:4001 or [server] servers=a:4000,b:4000); an item without a port takes\n"
      "the server port. Each connect, also a reconnect, goes to the first server that accepts\n"
      "it, the one that answered last first, each within the connect timeout."));
  parser.addHelpOption();
  parser.addOptions({
      {kServerHost,
       QStringLiteral("Application server host, or a list of servers host[:port],... "
                      "(default 127.0.0.1)."),
       QStringLiteral("host")},
      {kServerPort,
       QStringLiteral("Application server TCP port, of the listed servers without one "
                      "(default 4000)."),
       QStringLiteral("port")},
      {kDatabase,
       QStringLiteral("Database: an SQLite file (default ./" HOX_PROJECT_NAME ".db) or "
                      "postgresql://user@host:port/db (password from HOX_DB_PASSWORD)."),
       QStringLiteral("location")},
      {kModulesDir,
       QStringLiteral("Folder of the screen modules (default <exe>/../" HOX_MODULES_SUBDIR ")."),
       QStringLiteral("dir")},
      {kConnectTimeout, QStringLiteral("Connect timeout in milliseconds (default 5000)."),
       QStringLiteral("ms")},
      {kReplyTimeout, QStringLiteral("Reply timeout in milliseconds (default 30000)."),
       QStringLiteral("ms")},
      {kServerTls, QStringLiteral("Speak TLS with the application server.")},
      {kServerCa,
       QStringLiteral("PEM file of the authorities that sign the server's certificate (implies "
                      "TLS; default: the system's)."),
       QStringLiteral("file")},
      {kSettingsFile,
       QStringLiteral("Settings file (INI; default ~/.config/" HOX_PROJECT_NAME "/hox-host.ini), "
                      "read over the site's /etc/xdg/" HOX_PROJECT_NAME "/hox-host.ini."),
       QStringLiteral("file")},
      {kVersion, QStringLiteral("Shows the version and the commit, and exits.")},
      {kOpen,
       QStringLiteral("Opens at start the window with this name, or the screen of the module "
                      "with this code."),
       QStringLiteral("code")},
  });
}

// The settings file named on the command line (it must exist), else the default one if present.
std::optional<QString> settingsFileToRead(const QCommandLineParser& parser,
                                          const SettingsSources& sources) {
  if (parser.isSet(kSettingsFile)) {
    const QString named = parser.value(kSettingsFile);
    if (!QFileInfo(named).isFile())
      throw Exception(
          QStringLiteral("O arquivo de configurações não foi encontrado: %1.").arg(named));
    return named;
  }
  if (!sources.defaultSettingsFile.isEmpty() && QFileInfo(sources.defaultSettingsFile).isFile())
    return sources.defaultSettingsFile;
  return std::nullopt;
}

}  // namespace

QString hostHelpText() {
  QCommandLineParser parser;
  // Shares addOptions with loadHostSettings, so the help and the parsing cannot drift apart.
  addOptions(parser);
  return parser.helpText();
}

HostSettings loadHostSettings(const QStringList& arguments, const SettingsSources& sources) {
  QCommandLineParser parser;
  addOptions(parser);
  if (!parser.parse(arguments))
    throw Exception(
        QStringLiteral("Opção inválida na linha de comando: %1").arg(parser.errorText()));
  if (!parser.positionalArguments().isEmpty())
    throw Exception(QStringLiteral("Argumento inesperado na linha de comando: %1.")
                        .arg(parser.positionalArguments().first()));

  std::optional<QSettings> file;
  if (const auto path = settingsFileToRead(parser, sources))
    file.emplace(*path, QSettings::IniFormat);
  std::optional<QSettings> siteFile;
  if (!sources.siteSettingsFile.isEmpty() && QFileInfo(sources.siteSettingsFile).isFile())
    siteFile.emplace(sources.siteSettingsFile, QSettings::IniFormat);
  QList<const QSettings*> files;
  for (const std::optional<QSettings>* each : {&file, &siteFile}) {
    if (!each->has_value()) continue;
    if ((*each)->status() != QSettings::NoError)
      throw Exception(QStringLiteral("O arquivo de configurações %1 não pôde ser lido.")
                          .arg((*each)->fileName()));
    files.append(&**each);
  }
  const SettingLookup lookup(parser, sources.environment, files);
  HostSettings settings;
  if (file) settings.settingsFile = file->fileName();
  settings.rememberFile = file ? file->fileName() : sources.defaultSettingsFile;
  settings.modulesDir = sources.defaultModulesDir;

  const auto foundServers =
      lookup.find(kServerHost, QStringLiteral("HOX_SERVER_HOST"),
                  QStringList{QStringLiteral("server/servers"), QStringLiteral("server/host")});
  if (foundServers) {
    if (foundServers->value.trimmed().isEmpty())
      throw Exception(QStringLiteral("O servidor de aplicação não foi informado (%1).")
                          .arg(foundServers->origin));
    settings.serverHost = foundServers->value.trimmed();
  }
  if (const auto found = lookup.find(kServerPort, QStringLiteral("HOX_SERVER_PORT"),
                                     QStringLiteral("server/port")))
    settings.serverPort =
        parseNumber(*found, 1, 65535, QStringLiteral("Porta do servidor de aplicação inválida"));
  if (foundServers && ParseServerList(settings.serverHost, settings.serverPort).invalid)
    throw Exception(QStringLiteral("Servidor de aplicação inválido: \"%1\" (%2); use host ou "
                                   "host:porta, vários separados por vírgula.")
                        .arg(foundServers->value, foundServers->origin));
  if (const auto found =
          lookup.find(kDatabase, QStringLiteral("HOX_DB"), QStringLiteral("database/location")))
    settings.database = found->value;
  if (const auto found = lookup.find(kModulesDir, QStringLiteral("HOX_MODULES_DIR"),
                                     QStringLiteral("modules/dir")))
    settings.modulesDir = found->value;
  if (const auto found = lookup.find(kConnectTimeout, QStringLiteral("HOX_CONNECT_TIMEOUT_MS"),
                                     QStringLiteral("server/connect_timeout_ms")))
    settings.connectTimeoutMs =
        parseNumber(*found, 1, 600000, QStringLiteral("Tempo limite de conexão inválido"));
  if (const auto found = lookup.find(kReplyTimeout, QStringLiteral("HOX_REPLY_TIMEOUT_MS"),
                                     QStringLiteral("server/reply_timeout_ms")))
    settings.replyTimeoutMs =
        parseNumber(*found, 1, 600000, QStringLiteral("Tempo limite de resposta inválido"));
  if (parser.isSet(kServerTls))
    settings.serverTls = true;
  else if (const auto found = lookup.find(kServerTls, QStringLiteral("HOX_SERVER_TLS"),
                                          QStringLiteral("server/tls")))
    settings.serverTls = parseFlag(*found, QStringLiteral("Opção de TLS inválida"));
  if (const auto found =
          lookup.find(kServerCa, QStringLiteral("HOX_SERVER_CA"), QStringLiteral("server/ca_file")))
    settings.serverCaFile = found->value;
  if (file) settings.serverUser = file->value(kUserKey).toString();
  if (parser.isSet(kOpen)) settings.openCode = parser.value(kOpen).trimmed();
  return settings;
}

QString serverListText(const HostSettings& settings) {
  return ServerListText(settings.serverHost, settings.serverPort);
}

bool rememberServerUser(const HostSettings& settings, const QString& user) {
  if (settings.rememberFile.isEmpty()) return false;
  QDir().mkpath(QFileInfo(settings.rememberFile).absolutePath());
  QSettings file(settings.rememberFile, QSettings::IniFormat);
  // Changes this one key; QSettings keeps the other entries of the file.
  file.setValue(kUserKey, user);
  // Writes at once, so that status() reports the outcome. Otherwise the file would be written only
  // when the object is destroyed, after the result was worked out.
  file.sync();
  return file.status() == QSettings::NoError;
}

// Needs a QCoreApplication, because applicationDirPath() depends on it.
SettingsSources processSettingsSources() {
  SettingsSources sources;
  sources.environment = QProcessEnvironment::systemEnvironment();
  sources.defaultSettingsFile =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
      QStringLiteral("/" HOX_PROJECT_NAME "/hox-host.ini");
  // The site's file for every desk, in the system scope: the first of the XDG system
  // configuration folders after the user's own (/etc/xdg/<project>/hox-host.ini).
  const QStringList configDirs =
      QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
  // With a single folder siteSettingsFile stays empty, which loadHostSettings takes as no site
  // file.
  if (configDirs.size() > 1)
    sources.siteSettingsFile =
        configDirs.at(1) + QStringLiteral("/" HOX_PROJECT_NAME "/hox-host.ini");
  // cleanPath folds the step up: a program in /opt/app/bin gets /opt/app/ followed by the modules
  // subfolder.
  sources.defaultModulesDir = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                              QStringLiteral("/../" HOX_MODULES_SUBDIR));
  return sources;
}

}  // namespace host
