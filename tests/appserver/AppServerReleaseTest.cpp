// The hox-appserver program as an operator runs it: its version in the first log line, a
// config file, starts refused without a trace on disk, "user" commands on a database that is
// not there, and "health" before any "open" or "login", also with the database down.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "AppServerProcess.h"
#include "common/QtPrinters.h"
#include "support/LineClient.h"
#include "support/ThrowawayPostgres.h"
#include "wire/Rpc.h"

namespace hoxtest {
namespace {

// A started server and what it logged until it listened.
struct RunningServer {
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  QString log;
  quint16 port = 0;

  bool start(const QStringList& arguments) {
    process->start(programPath(), arguments);
    if (!process->waitForStarted()) return false;
    static const QRegularExpression listening(QStringLiteral("listening on [^ ]*:(\\d+) "));
    while (process->state() == QProcess::Running && port == 0) {
      process->waitForReadyRead(100);
      log += QString::fromUtf8(process->readAllStandardError());
      if (const auto match = listening.match(log); match.hasMatch())
        port = quint16(match.captured(1).toUInt());
    }
    return port != 0;
  }
  ~RunningServer() {
    process->terminate();
    process->waitForFinished(10000);
  }
};

TEST(AppServerReleaseTest, TheFirstLogLineNamesTheVersionAndTheConfigFileIsRead) {
  QTemporaryDir dir;
  QFile config(dir.filePath("appserver.conf"));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write(QStringLiteral("listen = 127.0.0.1:4000\ndb = %1\ndemo = true\nthreads = 2\n")
                   .arg(dir.filePath("hox.db"))
                   .toUtf8());
  config.close();
  RunningServer server;
  // The command line wins: a free port instead of the file's 4000.
  ASSERT_TRUE(server.start({"--config", config.fileName(), "--listen", "127.0.0.1:0"}))
      << server.log.toStdString();
  const QString first = server.log.section(QLatin1Char('\n'), 0, 0);
  EXPECT_TRUE(first.contains(QRegularExpression(
      "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}(Z|[+-]\\d\\d:\\d\\d) info ")))
      << first.toStdString();
  EXPECT_TRUE(first.contains(
      QRegularExpression("hox-appserver \\d+\\.\\d+\\.\\d+ \\(commit \\S+\\) starting")))
      << first.toStdString();
  EXPECT_TRUE(server.log.contains("with 2 worker threads")) << server.log.toStdString();
  LineClient client(server.port);
  ASSERT_TRUE(client.open());
  EXPECT_TRUE(client.result("GetEmpresa", {"01"}).ok);
}

TEST(AppServerReleaseTest, ARefusedStartLeavesTheDiskAsItWas) {
  struct Case {
    QStringList arguments;
    const char* message;
  };
  const QList<Case> cases = {
      {{"--listen", "0.0.0.0:0"}, "cannot start"},
      {{"--listen", "127.0.0.1:0", "--tls-cert", "/nonexistent/server.pem", "--tls-key",
        "/nonexistent/server.key"},
       "cannot start"},
      {{"--listen", "127.0.0.1:0", "--threads", "0"}, "--db-connections expects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QTemporaryDir dir;
    const QString database = dir.filePath("hox.db");
    QProcess process;
    process.start(programPath(), QStringList{"--db", database} + c.arguments);
    ASSERT_TRUE(process.waitForFinished(10000));
    const QString log = QString::fromUtf8(process.readAllStandardError());
    EXPECT_NE(process.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains(c.message)) << log.toStdString();
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << QDir(dir.path()).entryList().join(' ').toStdString();
  }
}

TEST(AppServerReleaseTest, UserCommandsOnAMissingDatabaseSaySoAndCreateNothing) {
  for (const QStringList& command :
       {QStringList{"user", "list"}, QStringList{"user", "remove", "ana"},
        QStringList{"user", "passwd", "ana"}}) {
    SCOPED_TRACE(command.join(' ').toStdString());
    QTemporaryDir dir;
    const QString database = dir.filePath("hox.db");
    QProcess process;
    process.start(programPath(), QStringList{"--db", database} + command);
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(10000));
    const QString log = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("the database %1 does not exist").arg(database)))
        << log.toStdString();
    EXPECT_FALSE(log.contains("cannot start")) << log.toStdString();
    EXPECT_FALSE(QFile::exists(database));
  }
}

// The "health" answer: exactly these keys, nothing that names the site.
void expectHealth(const wire::rpc::Reply& reply, const QString& database) {
  ASSERT_FALSE(reply.isError) << reply.errorMessage.toStdString();
  const QJsonObject health = reply.result.toObject();
  EXPECT_EQ(health.keys(), (QStringList{"connections", "database", "uptimeSeconds", "version"}));
  EXPECT_TRUE(health.value("version").toString().contains("(commit "));
  EXPECT_GE(health.value("connections").toInt(), 1);
  EXPECT_GE(health.value("uptimeSeconds").toDouble(), 0);
  EXPECT_EQ(health.value("database").toString(), database);
}

TEST(AppServerReleaseTest, HealthAnswersBeforeOpenAndLoginAlsoWithTheDatabaseDown) {
  ThrowawayPostgres postgres;
  if (!postgres.ready()) GTEST_SKIP() << postgres.why().toStdString();
  // A server that requires a login (and so has a user).
  ASSERT_EQ(addUser(postgres.url(), "ana", "a long password"), "");
  RunningServer server;
  ASSERT_TRUE(server.start(
      {"--listen", "127.0.0.1:0", "--db", postgres.url(), "--threads", "2", "--require-login"}))
      << server.log.toStdString();
  LineClient client(server.port);
  ASSERT_TRUE(client.connected());
  expectHealth(client.call(wire::rpc::kHealthMethod), "answers");
  // Everything else still needs the login.
  EXPECT_TRUE(client.call("GetEmpresa", {"01"}).isError);

  ASSERT_TRUE(postgres.stop()) << postgres.why().toStdString();
  // Each answer comes within the client's 5 s, the database's state within the probe's 2 s.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const std::optional<wire::rpc::Reply> reply = [&] {
      client.send(100 + i, wire::rpc::kHealthMethod);
      return client.reply(5000);
    }();
    ASSERT_TRUE(reply);
    expectHealth(*reply, "does not answer");
  }
  ASSERT_TRUE(postgres.start()) << postgres.why().toStdString();
  expectHealth(client.call(wire::rpc::kHealthMethod), "answers");
}

// A restart of the database between two questions ends the probe's kept connection: the
// next answer still says how the database is now.
TEST(AppServerReleaseTest, HealthSeesTheDatabaseAnswerRightAfterItRestarted) {
  ThrowawayPostgres postgres;
  if (!postgres.ready()) GTEST_SKIP() << postgres.why().toStdString();
  RunningServer server;
  ASSERT_TRUE(server.start({"--listen", "127.0.0.1:0", "--db", postgres.url(), "--threads", "2"}))
      << server.log.toStdString();
  LineClient client(server.port);
  ASSERT_TRUE(client.connected());
  expectHealth(client.call(wire::rpc::kHealthMethod), "answers");
  ASSERT_TRUE(postgres.stop()) << postgres.why().toStdString();
  ASSERT_TRUE(postgres.start()) << postgres.why().toStdString();
  expectHealth(client.call(wire::rpc::kHealthMethod), "answers");
}

}  // namespace
}  // namespace hoxtest
