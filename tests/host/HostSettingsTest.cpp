// Where each setting comes from: command line over environment over settings file over
// default, and the values that are refused.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "host/HostSettings.h"
#include "vcl/SysUtils.h"

namespace {

using host::HostSettings;
using host::loadHostSettings;
using host::SettingsSources;

// Calls loadHostSettings with arguments and a SettingsSources made by hand, so the machine's own
// environment and settings files play no part; only the last test goes through
// processSettingsSources. writeFile puts ini files into a temporary directory, sources describes
// the environment and the default file, and load adds the program name and makes the call. Results
// are read from the returned HostSettings, while a refused value arrives as an Exception whose
// message is checked in parts.
class HostSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // Returns the full path, ready for --settings or for sources. The QFile closes when the method
  // returns, so the content is on disk before the settings are loaded.
  QString writeFile(const QString& name, const QByteArray& content) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }

  // Without a defaultFile the path points to absent.ini, which no test writes, so the default file
  // counts as missing. The modules folder is set here because it is a default that the caller
  // supplies.
  SettingsSources sources(const QList<QPair<QString, QString>>& environment,
                          const QString& defaultFile = QString()) {
    SettingsSources result;
    for (const auto& [name, value] : environment) result.environment.insert(name, value);
    result.defaultSettingsFile = defaultFile.isEmpty() ? dir_.filePath("absent.ini") : defaultFile;
    result.defaultModulesDir = QStringLiteral("/opt/hox/lib/modules");
    return result;
  }

  HostSettings load(const QStringList& arguments, const SettingsSources& from) {
    // The program name takes the first place, as in argv, so the test's own arguments start at the
    // second.
    return loadHostSettings(QStringList{QStringLiteral("hox-host")} + arguments, from);
  }

  QTemporaryDir dir_;
};

TEST_F(HostSettingsTest, DefaultsWhenNothingIsSet) {
  const HostSettings settings = load({}, sources({}));
  EXPECT_EQ(settings.serverHost, "127.0.0.1");
  EXPECT_EQ(settings.serverPort, 4000);
  EXPECT_EQ(settings.database, "./hox00400.db");
  EXPECT_EQ(settings.modulesDir, "/opt/hox/lib/modules");
  EXPECT_EQ(settings.connectTimeoutMs, 5000);
  EXPECT_EQ(settings.replyTimeoutMs, 30000);
  // No file was read, so none is named, although the sources did give a default path.
  EXPECT_TRUE(settings.settingsFile.isEmpty());
  EXPECT_TRUE(settings.openCode.isEmpty());
}

// Every setting is given by every source at once, with a different value each; the highest
// source given must win. Sources are left out one by one from the top.
TEST_F(HostSettingsTest, CommandLineOverEnvironmentOverFileOverDefault) {
  // The last digit of each number tells its source: 4001 is the command line, 4002 the environment
  // and 4003 the file. A wrong winner can be recognised from the failure alone.
  const QString file = writeFile("host.ini",
                                 "[server]\nhost=file.example\nport=4003\nconnect_timeout_ms=3003\n"
                                 "reply_timeout_ms=9003\n[database]\nlocation=/data/file.db\n"
                                 "[modules]\ndir=/file/modules\n");
  const QList<QPair<QString, QString>> environment{
      {"HOX_SERVER_HOST", "env.example"}, {"HOX_SERVER_PORT", "4002"},
      {"HOX_DB", "/data/env.db"},         {"HOX_MODULES_DIR", "/env/modules"},
      {"HOX_CONNECT_TIMEOUT_MS", "3002"}, {"HOX_REPLY_TIMEOUT_MS", "9002"}};
  const QStringList commandLine{"--server-host",
                                "cli.example",
                                "--server-port",
                                "4001",
                                "--db",
                                "/data/cli.db",
                                "--modules-dir",
                                "/cli/modules",
                                "--connect-timeout",
                                "3001",
                                "--reply-timeout",
                                "9001"};
  struct Case {
    const char* name;
    bool withCommandLine, withEnvironment, withFile;
    const char* host;
    int port;
    const char* database;
    const char* modules;
    int connectTimeout, replyTimeout;
  };
  // Each case drops the highest source still present, until only the defaults remain.
  const Case cases[] = {
      {"all sources", true, true, true, "cli.example", 4001, "/data/cli.db", "/cli/modules", 3001,
       9001},
      {"environment and file", false, true, true, "env.example", 4002, "/data/env.db",
       "/env/modules", 3002, 9002},
      {"file only", false, false, true, "file.example", 4003, "/data/file.db", "/file/modules",
       3003, 9003},
      {"nothing", false, false, false, "127.0.0.1", 4000, "./hox00400.db", "/opt/hox/lib/modules",
       5000, 30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList arguments = c.withCommandLine ? commandLine : QStringList{};
    // Without this option no file takes part, because the default path from sources does not
    // exist.
    if (c.withFile) arguments << "--settings" << file;
    // The empty list is written with decltype so that both branches of the conditional have the
    // same type.
    const HostSettings settings =
        load(arguments, sources(c.withEnvironment ? environment : decltype(environment){}));
    EXPECT_EQ(settings.serverHost, c.host);
    EXPECT_EQ(settings.serverPort, c.port);
    EXPECT_EQ(settings.database, c.database);
    EXPECT_EQ(settings.modulesDir, c.modules);
    EXPECT_EQ(settings.connectTimeoutMs, c.connectTimeout);
    EXPECT_EQ(settings.replyTimeoutMs, c.replyTimeout);
  }
}

TEST_F(HostSettingsTest, SettingsNotGivenFallThroughOneByOne) {
  const QString file = writeFile("host.ini", "[server]\nhost=file.example\nport=4003\n");
  // Precedence is decided for each setting alone: the file's port loses to the environment, yet
  // its host still counts.
  const HostSettings settings =
      load({"--settings", file, "--db", "/data/cli.db"}, sources({{"HOX_SERVER_PORT", "4002"}}));
  EXPECT_EQ(settings.serverHost, "file.example");  // file only
  EXPECT_EQ(settings.serverPort, 4002);            // environment over file
  EXPECT_EQ(settings.database, "/data/cli.db");    // command line
  EXPECT_EQ(settings.settingsFile, file);
}

TEST_F(HostSettingsTest, DefaultFileIsReadWhenPresentAndItsRelativePathsAreItsOwn) {
  const QString file =
      writeFile("default.ini", "[database]\nlocation=data/hox.db\n[modules]\ndir=mods\n");
  const HostSettings settings = load({}, sources({}, file));
  // A relative path in a file starts from that file's folder, not from the working directory. The
  // built-in default "./hox00400.db" is left as it is.
  EXPECT_EQ(settings.database, QDir(dir_.path()).filePath("data/hox.db"));
  EXPECT_EQ(settings.modulesDir, QDir(dir_.path()).filePath("mods"));
  EXPECT_EQ(settings.settingsFile, file);
}

TEST_F(HostSettingsTest, EmptyEnvironmentValueCountsAsUnset) {
  const HostSettings settings = load({}, sources({{"HOX_SERVER_PORT", ""}, {"HOX_DB", ""}}));
  // The empty text falls through to the default instead of being refused as a port that is not a
  // number.
  EXPECT_EQ(settings.serverPort, 4000);
  EXPECT_EQ(settings.database, "./hox00400.db");
}

TEST_F(HostSettingsTest, OpenCodeComesFromTheCommandLine) {
  EXPECT_EQ(load({"--open", "HOX00400"}, sources({})).openCode, "HOX00400");
}

// Several servers: a list on the command line, in the environment or in a file (as servers,
// or as host), items without a port taking the server port.
TEST_F(HostSettingsTest, AListOfServersComesFromAnySourceAndTakesTheServerPort) {
  QDir(dir_.path()).mkpath("site");
  const QString servers = writeFile("servers.ini", "[server]\nservers=a:4000,b:4001\n");
  const QString hostList = writeFile("hostlist.ini", "[server]\nhost=a, b\nport=4100\n");
  const QString both = writeFile("both.ini", "[server]\nservers=a,b\nhost=c\n");
  const QString site = writeFile("site/hox-host.ini", "[server]\nservers=site-a,site-b\n");
  const QString user = writeFile("user.ini", "[server]\nhost=mine\n");
  struct Case {
    const char* name;
    QStringList arguments;
    QList<QPair<QString, QString>> environment;
    QString userFile;  // empty: none
    QString host;
    QString shown;
  };
  const QList<Case> cases{
      {"command line",
       {"--server-host", "a,b:4001", "--server-port", "4100"},
       {},
       {},
       "a,b:4001",
       "a:4100, b:4001"},
      {"environment",
       {},
       {{"HOX_SERVER_HOST", " a , [::1]:4001 "}},
       {},
       "a , [::1]:4001",
       "a:4000, [::1]:4001"},
      {"servers in a file", {"--settings", servers}, {}, {}, "a:4000,b:4001", "a:4000, b:4001"},
      {"host in a file", {"--settings", hostList}, {}, {}, "a,b", "a:4100, b:4100"},
      {"servers over host", {"--settings", both}, {}, {}, "a,b", "a:4000, b:4000"},
      {"the user's host over the site's servers", {}, {}, user, "mine", "mine:4000"},
      {"the site's servers", {}, {}, {}, "site-a,site-b", "site-a:4000, site-b:4000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsSources from = sources(c.environment, c.userFile);
    from.siteSettingsFile = site;
    const HostSettings settings = load(c.arguments, from);
    EXPECT_EQ(settings.serverHost, c.host);
    EXPECT_EQ(host::serverListText(settings), c.shown);
  }
}

// Refused values name the value and where it came from.
TEST_F(HostSettingsTest, InvalidValuesAreRefusedWithTheirOrigin) {
  const QString badFilePort = writeFile("badport.ini", "[server]\nport=http\n");
  const QString badFileServers = writeFile("badservers.ini", "[server]\nservers=a:4000,b:x\n");
  struct Case {
    QStringList arguments;
    QList<QPair<QString, QString>> environment;
    QStringList expectedParts;
  };
  const QList<Case> cases{
      {{"--server-port", "abc"},
       {},
       {"Porta do servidor de aplicação inválida", "\"abc\"", "--server-port"}},
      {{"--server-port", "0"}, {}, {"Porta do servidor de aplicação inválida", "\"0\""}},
      {{"--server-port", "65536"}, {}, {"\"65536\"", "1 a 65535"}},
      {{"--server-port", "-1"}, {}, {"\"-1\""}},
      {{}, {{"HOX_SERVER_PORT", "40 00"}}, {"\"40 00\"", "HOX_SERVER_PORT"}},
      {{"--settings", badFilePort}, {}, {"\"http\"", "server/port"}},
      {{"--connect-timeout", "0"}, {}, {"Tempo limite de conexão inválido"}},
      {{"--reply-timeout", "soon"}, {}, {"Tempo limite de resposta inválido"}},
      {{"--server-host", "  "}, {}, {"servidor de aplicação não foi informado"}},
      {{"--server-host", "a,b:0"},
       {},
       {"Servidor de aplicação inválido", "\"a,b:0\"", "--server-host"}},
      {{}, {{"HOX_SERVER_HOST", "a,,b"}}, {"Servidor de aplicação inválido", "HOX_SERVER_HOST"}},
      {{"--settings", badFileServers}, {}, {"\"a:4000,b:x\"", "server/servers"}},
      {{"--settings", dir_.filePath("missing.ini")}, {}, {"não foi encontrado", "missing.ini"}},
      {{"--no-such-option"}, {}, {"linha de comando", "no-such-option"}},
      {{"--server-port"}, {}, {"linha de comando"}},
      {{"stray"}, {}, {"Argumento inesperado", "stray"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    try {
      load(c.arguments, sources(c.environment));
      ADD_FAILURE() << "accepted";
    } catch (const Exception& refused) {
      for (const QString& part : c.expectedParts)
        EXPECT_TRUE(refused.Message().contains(part)) << refused.what();
    }
  }
}

}  // namespace

namespace {

// The site's file (the system scope) under the user's own: every key the user's file leaves
// out comes from the site's, its relative paths are its own, and the user name of the last
// login goes to the user's file only.
TEST_F(HostSettingsTest, TheSitesFileLiesUnderTheUsersOwn) {
  // The site's file gets a folder of its own, so that a relative path shows which file's folder it
  // was resolved against.
  QDir(dir_.path()).mkpath("site");
  SettingsSources from = sources({}, writeFile("user.ini", "[server]\nport=4100\nuser=ana\n"));
  from.siteSettingsFile =
      writeFile("site/hox-host.ini",
                "[server]\nhost=assets.example.lan\nport=4000\nca_file=site-ca.pem\n"
                "[database]\nlocation=postgresql://hox_desk@db.example.lan/assets\n");
  const HostSettings settings = load({}, from);
  EXPECT_EQ(settings.serverHost, "assets.example.lan");
  // Both files give a port and the user's 4100 wins over the site's 4000; the host, given only by
  // the site, still comes through.
  EXPECT_EQ(settings.serverPort, 4100);
  // The certificate path starts from the site's folder, although the user's file lies one level
  // above.
  EXPECT_EQ(settings.serverCaFile, dir_.filePath("site/site-ca.pem"));
  // A PostgreSQL URL is kept as written and not joined to the folder as a relative path would be.
  EXPECT_EQ(settings.database, "postgresql://hox_desk@db.example.lan/assets");
  EXPECT_EQ(settings.serverUser, "ana");
  // The user name is to be remembered in the user's file, even though most settings came from the
  // site's.
  EXPECT_EQ(settings.rememberFile, dir_.filePath("user.ini"));

  // Without a file of the user's, the site's alone.
  from.defaultSettingsFile = dir_.filePath("absent.ini");
  const HostSettings siteOnly = load({}, from);
  EXPECT_EQ(siteOnly.serverPort, 4000);
  // The file to remember in is named even when it does not exist yet.
  EXPECT_EQ(siteOnly.rememberFile, dir_.filePath("absent.ini"));
}

// The real start's site file is the first system folder of the XDG configuration.
TEST(HostSettingsSourcesTest, TheSitesFileIsInTheSystemScope) {
  // Two folders are given to show that the first is used. This changes the environment of the test
  // process itself.
  qputenv("XDG_CONFIG_DIRS", "/etc/site-a:/etc/site-b");
  EXPECT_EQ(host::processSettingsSources().siteSettingsFile, "/etc/site-a/hox00400/hox-host.ini");
  qunsetenv("XDG_CONFIG_DIRS");
  // With the variable unset, the XDG default folder /etc/xdg applies. The second call must see the
  // change, so the path cannot be kept from the first one.
  EXPECT_EQ(host::processSettingsSources().siteSettingsFile, "/etc/xdg/hox00400/hox-host.ini");
}

}  // namespace
