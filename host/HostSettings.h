#pragma once
// The host's settings: where the application server and the database are, where the screen
// modules live. Each setting comes from the command line, else the environment, else the
// settings file, else its default.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace host {

struct HostSettings {
  // One server, or a list tried in turn: "a,b:4001" (vcl/ServerList.h); serverPort is the
  // port of the items without one.
  QString serverHost = QStringLiteral("127.0.0.1");
  int serverPort = 4000;
  QString database = QStringLiteral("./" HOX_PROJECT_NAME ".db");
  QString modulesDir;
  int connectTimeoutMs = 5000;
  int replyTimeoutMs = 30000;
  bool serverTls = false;  // speak TLS with the application server (also when serverCaFile is set)
  QString serverCaFile;    // PEM authorities for the server's certificate; empty: the system's
  QString serverUser;      // the user name last typed at a login, remembered in the file
  QString settingsFile;    // the file that was read (empty when there was none)
  QString rememberFile;    // where the user name is remembered: settingsFile, else the default
  QString openCode;        // --open: the screen to open at start
};

// Where the settings come from besides the command line.
struct SettingsSources {
  QProcessEnvironment environment;
  QString defaultSettingsFile;  // read when present; --settings names a file that must exist
  QString siteSettingsFile;     // the site's, read under the other when present
  QString defaultModulesDir;
};

// Reads the settings. `arguments` is the whole command line, the program name first (--help
// is the caller's: see hostHelpText). Raises Exception with a message for the user on an
// unknown option, a missing value, an invalid server list, port or timeout, or a settings
// file that cannot be read.
HostSettings loadHostSettings(const QStringList& arguments, const SettingsSources& sources);

// "a:4000, b:4001": the application servers for a person to read.
QString serverListText(const HostSettings& settings);

// Writes the user name of a successful login into settings.rememberFile ([server] user), for
// the next start. Never a password. Returns false when the file cannot be written.
bool rememberServerUser(const HostSettings& settings, const QString& user);

// The command line's help: every option and where else each setting can come from.
QString hostHelpText();

// The sources of a real start: the process environment, ~/.config/<project>/hox-host.ini, the
// site's file in the first XDG system configuration folder (/etc/xdg/<project>/hox-host.ini)
// and <executable dir>/../lib/<project>/modules.
SettingsSources processSettingsSources();

}  // namespace host
