// What the hox-appserver program logs of a client's session: at info one line when it ends
// (who, from where, how long, how many calls, how it ended); at debug its steps as well.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "AppServerProcess.h"
#include "common/QtPrinters.h"
#include "support/LineClient.h"

namespace hoxtest {
namespace {

class SessionLogTest : public testing::Test {
 protected:
  void TearDown() override {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    server_.waitForFinished(10000);
  }

  // Starts the server on a demo database of the test's own; the port, 0 when it did not
  // start.
  quint16 startServer(const QStringList& arguments) {
    server_.start(programPath(), QStringList{"--listen", "127.0.0.1:0", "--db",
                                             dir_.filePath("hox.db"), "--demo"} +
                                     arguments);
    if (!server_.waitForStarted()) return 0;
    return waitForListening(server_, log_);
  }

  // The lines of the RPC server's log that come after the "listening" line, once one of them
  // contains `awaited`.
  QStringList sessionLinesOnce(const QString& awaited) {
    eventually([&] {
      server_.waitForReadyRead(50);
      log_ += QString::fromUtf8(server_.readAllStandardError());
      return log_.contains(awaited);
    });
    const QString after = log_.mid(log_.indexOf(QLatin1Char('\n'), log_.indexOf("listening on")));
    return after.split(QLatin1Char('\n')).filter(QLatin1String(" hox.rpc: "));
  }

  QTemporaryDir dir_;
  QProcess server_;
  QString log_;
};

TEST_F(SessionLogTest, ASessionIsOneInfoLineAtItsEnd) {
  const quint16 port = startServer({});
  ASSERT_NE(port, 0) << log_.toStdString();
  {
    LineClient client(port);
    ASSERT_TRUE(client.open());
    ASSERT_TRUE(client.result("GetEmpresa", {"01"}).ok);
    client.shutdownWrite();
    ASSERT_TRUE(client.waitClosed());
  }
  const QStringList lines = sessionLinesOnce(QStringLiteral("session #"));
  ASSERT_EQ(lines.size(), 1) << log_.toStdString();
  static const QRegularExpression expected(QStringLiteral(
      " info hox\\.rpc: session #1 of - from 127\\.0\\.0\\.1:\\d+ ended after \\d+ ms and 2 "
      "calls: client ended its stream$"));
  EXPECT_TRUE(expected.match(lines.first()).hasMatch()) << lines.first().toStdString();
}

// A desk opens first and logs in when that is refused: still one line, with the user.
TEST_F(SessionLogTest, ADeskThatLogsInWhenItsOpenIsRefusedIsOneInfoLine) {
  ASSERT_EQ(addUser(dir_.filePath("hox.db"), "ana", "a long password"), "");
  const quint16 port = startServer({"--require-login"});
  ASSERT_NE(port, 0) << log_.toStdString();
  {
    LineClient client(port);
    EXPECT_EQ(client.call("open", {"HOX00400.rdmParametroGestao"}).errorCode,
              wire::rpc::kAuthenticationRequired);
    EXPECT_FALSE(client.call("login", {"ana", "a long password"}).isError);
    ASSERT_TRUE(client.open());
    client.shutdownWrite();
    ASSERT_TRUE(client.waitClosed());
  }
  const QStringList lines = sessionLinesOnce(QStringLiteral("session #"));
  ASSERT_EQ(lines.size(), 1) << log_.toStdString();
  EXPECT_TRUE(lines.first().contains(" info hox.rpc: session #1 of ana from 127.0.0.1:"))
      << lines.first().toStdString();
}

TEST_F(SessionLogTest, AtDebugTheSessionsStepsComeBeforeItsLine) {
  ASSERT_EQ(addUser(dir_.filePath("hox.db"), "ana", "a long password"), "");
  const quint16 port = startServer({"--require-login", "--log-level", "debug"});
  ASSERT_NE(port, 0) << log_.toStdString();
  LineClient client(port);
  EXPECT_FALSE(client.call("login", {"ana", "a long password"}).isError);
  ASSERT_TRUE(client.open());
  EXPECT_FALSE(client.call("health").isError);
  client.close();
  const QStringList lines = sessionLinesOnce(QStringLiteral("session #"));
  ASSERT_GE(lines.size(), 4) << log_.toStdString();
  const QStringList steps = {"debug hox.rpc: #1 127.0.0.1:", " connected",
                             "debug hox.rpc: #1 127.0.0.1:", " logged in as ana",
                             "debug hox.rpc: #1 127.0.0.1:", " opened HOX00400."};
  for (qsizetype i = 0; i < steps.size(); i += 2) {
    EXPECT_TRUE(lines.at(i / 2).contains(steps.at(i)) && lines.at(i / 2).contains(steps.at(i + 1)))
        << lines.at(i / 2).toStdString();
  }
  EXPECT_TRUE(lines.last().contains(" info hox.rpc: session #1 of ana from 127.0.0.1:"))
      << lines.last().toStdString();
  EXPECT_TRUE(lines.last().contains(" and 3 calls: ")) << lines.last().toStdString();
  EXPECT_FALSE(log_.contains("a long password"));
}

}  // namespace
}  // namespace hoxtest
