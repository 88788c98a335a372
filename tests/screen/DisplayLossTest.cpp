// The real host with the parameter screen open on a private virtual X server, against a real
// application server: when the X server goes away, the host ends with its own message and
// exit code, not with a crash.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/LocalAppServer.h"
#include "common/WaitUntil.h"

namespace {

// True while a TCP connection to the local port is established (the screen's connection to
// the application server, opened when the screen is created).
bool ConnectedTo(quint16 port) {
  QFile table(QStringLiteral("/proc/net/tcp"));
  if (!table.open(QIODevice::ReadOnly)) return false;
  const QString wanted = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
  const QList<QByteArray> lines = table.readAll().split('\n');
  for (const QByteArray& line : lines) {
    const QList<QByteArray> columns = line.simplified().split(' ');
    // columns: index, local address, remote address, state (01: established)
    if (columns.size() > 3 && columns.at(3) == "01" &&
        QString::fromLatin1(columns.at(1)).endsWith(wanted))
      return true;
  }
  return false;
}

}  // namespace

TEST(DisplayLossTest, TheHostEndsWithAMessageWhenTheXServerGoesAway) {
  const QString xvfbProgram = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfbProgram.isEmpty()) GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";

  QProcess xvfb;
  // -displayfd picks a free display and writes its number to standard output.
  xvfb.start(xvfbProgram,
             {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
              QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
              QStringLiteral("tcp")});
  ASSERT_TRUE(xvfb.waitForStarted(10000));
  QByteArray displayNumber;
  ASSERT_TRUE(WaitUntil(
      [&] {
        xvfb.waitForReadyRead(50);
        displayNumber += xvfb.readAllStandardOutput();
        return displayNumber.contains('\n') || xvfb.state() != QProcess::Running;
      },
      20000));
  ASSERT_EQ(xvfb.state(), QProcess::Running) << xvfb.readAllStandardError().toStdString();

  LocalAppServer server;
  QTemporaryDir home;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const QString& name : environment.keys())
    if (name.startsWith(QLatin1String("HOX_")) || name.startsWith(QLatin1String("QT_")))
      environment.remove(name);
  environment.insert(QStringLiteral("DISPLAY"),
                     QLatin1Char(':') + QString::fromLatin1(displayNumber.trimmed()));
  environment.insert(QStringLiteral("HOME"), home.path());
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());

  QProcess host;
  host.setProcessEnvironment(environment);
  host.start(
      QStringLiteral(HOX_BUILD_DIR "/bin/hox-host"),
      {QStringLiteral("--server-port"), QString::number(server.Port()), QStringLiteral("--db"),
       server.DatabasePath(), QStringLiteral("--open"), QStringLiteral("HOX00400")});
  ASSERT_TRUE(host.waitForStarted(10000));
  const bool screenOpen = WaitUntil(
      [&] { return ConnectedTo(server.Port()) || host.state() != QProcess::Running; }, 60000);
  ASSERT_TRUE(screenOpen && host.state() == QProcess::Running)
      << host.readAllStandardError().toStdString();

  xvfb.terminate();
  ASSERT_TRUE(xvfb.waitForFinished(10000));
  ASSERT_TRUE(host.waitForFinished(60000));
  const QString errors = QString::fromLocal8Bit(host.readAllStandardError());
  EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_EQ(host.exitCode(), 3) << errors.toStdString();
  EXPECT_TRUE(errors.contains(QLatin1String("the connection to the display was lost")))
      << errors.toStdString();
}
