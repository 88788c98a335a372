// The server's config file: each long option as "key = value", the command line over it, and
// a wrong line refused with its place.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "appserver/ConfigFile.h"
#include "appserver/ServerOptions.h"
#include "common/QtPrinters.h"

namespace {

using appserver::parseServerOptions;

// Passes argument lists to parseServerOptions, with small config files in a temporary folder, and
// checks either the options that come back or the exit code and text of a refusal. The second
// argument is the path of the default config file, so most calls pass missing() to keep a file of
// the machine out of the result. write() uses one file name for every text, so a later call
// replaces what an earlier one in the same test wrote.
class ConfigFileTest : public testing::Test {
 protected:
  // The check is EXPECT because ASSERT cannot be used in a function that returns a value. The
  // QFile closes on return, which flushes the text before the parser opens the path.
  QString write(const QByteArray& text) {
    const QString path = dir_.filePath(QStringLiteral("appserver.conf"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    return path;
  }
  QString missing() const { return dir_.filePath(QStringLiteral("none.conf")); }

  QTemporaryDir dir_;
};

TEST_F(ConfigFileTest, EveryLongOptionIsAKeyAndTheCommandLineWins) {
  const QString path = write(
      "# the site's server\n"
      "\n"
      "listen = 0.0.0.0:4100\n"
      "db = postgresql://hox@db.example.lan/assets?schema=hox\n"
      "  threads=12  \n"
      "require-login = true\n"
      "insecure = false\n"
      "idle-timeout = 60\n");
  const auto fromFile = parseServerOptions({"hox-appserver", "--config", path}, missing());
  ASSERT_TRUE(fromFile.options) << fromFile.output.toStdString();
  EXPECT_EQ(fromFile.options->address.toString(), "0.0.0.0");
  EXPECT_EQ(fromFile.options->port, 4100);
  EXPECT_EQ(fromFile.options->database, "postgresql://hox@db.example.lan/assets?schema=hox");
  EXPECT_EQ(fromFile.options->dbConnections, 12);  // by its former name
  EXPECT_TRUE(fromFile.options->requireLogin);
  EXPECT_FALSE(fromFile.options->insecure);
  EXPECT_EQ(fromFile.options->idleTimeoutSeconds, 60);

  const auto overridden = parseServerOptions(
      {"hox-appserver", "--listen", "127.0.0.1:0", "--config", path, "--db-connections=3"},
      missing());
  ASSERT_TRUE(overridden.options) << overridden.output.toStdString();
  EXPECT_EQ(overridden.options->port, 0);
  EXPECT_EQ(overridden.options->dbConnections, 3);
  EXPECT_EQ(overridden.options->idleTimeoutSeconds, 60);
}

TEST_F(ConfigFileTest, TheDefaultFileIsReadOnlyWhenPresent) {
  const auto absent = parseServerOptions({"hox-appserver"}, missing());
  ASSERT_TRUE(absent.options) << absent.output.toStdString();
  EXPECT_EQ(absent.options->port, appserver::kDefaultPort);

  const QString path = write("listen = 127.0.0.1:4555\n");
  const auto present = parseServerOptions({"hox-appserver"}, path);
  ASSERT_TRUE(present.options) << present.output.toStdString();
  EXPECT_EQ(present.options->port, 4555);

  // --config names a file that must exist.
  const auto named = parseServerOptions({"hox-appserver", "--config", missing()}, path);
  // The default path still holds a valid file at this point, so a silent fallback to it would
  // return options and fail here.
  EXPECT_FALSE(named.options);
  EXPECT_EQ(named.exitCode, 1);
  EXPECT_TRUE(named.output.contains("cannot read config file")) << named.output.toStdString();
}

TEST_F(ConfigFileTest, WrongLinesAreRefusedWithTheirPlace) {
  struct Case {
    QByteArray text;
    int exitCode;
    const char* message;
  };
  const QList<Case> cases = {
      {"listen 127.0.0.1:4000\n", 1, "appserver.conf:1: expected KEY = VALUE"},
      {"# ok\nfrobnicate = 1\n", 1, "appserver.conf:2: unknown setting 'frobnicate'"},
      {"demo = yes\n", 1, "demo expects true or false, got 'yes'"},
      {"db =\n", 1, "db needs a value"},
      {"config = /etc/other.conf\n", 1, "unknown setting 'config'"},
      {"help = true\n", 1, "unknown setting 'help'"},
      {"h = true\n", 1, "unknown setting 'h'"},
      {"db-connections = many\n", 2, "--db-connections expects a number"},
      {"tls-cert = /etc/hox00400/server.pem\n", 2, "--tls-cert and --tls-key go together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const auto parsed = parseServerOptions({"hox-appserver", "--config", write(c.text)}, missing());
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.exitCode, c.exitCode);
    EXPECT_TRUE(parsed.output.contains(c.message)) << parsed.output.toStdString();
  }
}

TEST_F(ConfigFileTest, HelpAndVersionNameTheFileAndTheEnvironment) {
  const auto help = parseServerOptions({"hox-appserver", "--help"}, "/etc/hox00400/appserver.conf");
  for (const char* text :
       {"/etc/hox00400/appserver.conf", "--config", "--version", "HOX_DB_PASSWORD",
        "CREDENTIALS_DIRECTORY", "JOURNAL_STREAM", "NOTIFY_SOCKET", "QT_LOGGING_RULES"})
    EXPECT_TRUE(help.output.contains(text)) << text;
  const auto version = parseServerOptions({"hox-appserver", "--version"}, missing());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_TRUE(version.output.startsWith("hox-appserver 0.")) << version.output.toStdString();
  EXPECT_TRUE(version.output.contains("(commit ")) << version.output.toStdString();
}

}  // namespace
