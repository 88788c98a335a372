#include "AppServerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

namespace hoxtest {

QString programPath() {
  return QStringLiteral(HOX_APPSERVER_PROGRAM);
}

quint16 waitForListening(QProcess& process, QString& log, const QString& logFile) {
  static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"));
  QDeadlineTimer deadline(15000);
  while (!deadline.hasExpired() && process.state() != QProcess::NotRunning) {
    process.waitForReadyRead(100);
    if (logFile.isEmpty()) {
      log += QString::fromUtf8(process.readAllStandardError());
    } else if (QFile file(logFile); file.open(QIODevice::ReadOnly)) {
      log = QString::fromUtf8(file.readAll());
    }
    if (const QRegularExpressionMatch match = listening.match(log); match.hasMatch())
      return quint16(match.captured(1).toUInt());
  }
  return 0;
}

QString addUser(const QString& location, const QString& name, const QByteArray& password) {
  QProcess process;
  process.start(programPath(), {"--db", location, "user", "add", name});
  process.write(password + "\n");
  process.closeWriteChannel();
  if (!process.waitForFinished(10000)) return QStringLiteral("user add did not finish");
  if (process.exitCode() == 0) return {};
  const QString said = QString::fromUtf8(process.readAllStandardError());
  return said.isEmpty() ? QStringLiteral("user add failed") : said;
}

RunningServer::RunningServer(const QString& database, const QStringList& more) {
  process_.start(programPath(),
                 QStringList{"--listen", "127.0.0.1:0", "--db", database, "--threads", "2"} + more);
  if (process_.waitForStarted()) port_ = waitForListening(process_, log_);
}

RunningServer::~RunningServer() {
  process_.terminate();
  process_.waitForFinished(10000);
}

const QString& RunningServer::log() {
  process_.waitForReadyRead(50);
  log_ += QString::fromUtf8(process_.readAllStandardError());
  return log_;
}

int RunningServer::stop() {
  process_.terminate();
  process_.waitForFinished(10000);
  log();
  return process_.exitCode();
}

}  // namespace hoxtest
