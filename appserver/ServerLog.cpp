#include "appserver/ServerLog.h"

#include <sys/stat.h>
#include <QDateTime>
#include <QLoggingCategory>
#include <cstdio>

namespace appserver {

namespace {

LogStyle style = LogStyle::Terminal;

// syslog priorities, as sd-daemon(3) prefixes read them.
int priority(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return 7;
    case QtInfoMsg:
      return 6;
    case QtWarningMsg:
      return 4;
    case QtCriticalMsg:
      return 3;
    case QtFatalMsg:
      return 2;
  }
  // Reached only by a value outside the cases above, which then counts as info.
  return 6;
}

const char* levelName(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return "debug";
    case QtInfoMsg:
      return "info";
    case QtWarningMsg:
      return "warning";
    case QtCriticalMsg:
      return "error";
    case QtFatalMsg:
      return "fatal";
  }
  return "info";
}

// The conversion to a fixed offset is what makes the ISO text end in "-03:00"; a plain local time
// prints no zone.
QString localTimeWithZone() {
  const QDateTime now = QDateTime::currentDateTime();
  return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

void writeMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const QString now = style == LogStyle::Terminal ? localTimeWithZone() : QString();
  // The newline joins the line before the single write, so that messages from several threads do
  // not mix within a line.
  const QByteArray line =
      formatLogLine(style, type, context.category, message, now).toUtf8() + '\n';
  std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
  std::fflush(stderr);
}

}  // namespace

LogStyle logStyleForStderr() {
  const QByteArray stream = qgetenv("JOURNAL_STREAM");
  const qsizetype colon = stream.indexOf(':');
  struct stat info {};
  // An unset variable gives -1 for the colon and so ends here too.
  if (colon <= 0 || fstat(fileno(stderr), &info) != 0) return LogStyle::Terminal;
  bool deviceOk = false;
  bool inodeOk = false;
  const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
  const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
  // The variable alone proves nothing, since a child process inherits it even when its stderr is
  // redirected. With "8:1234", stderr must be inode 1234 on device 8.
  return deviceOk && inodeOk && device == info.st_dev && inode == info.st_ino ? LogStyle::Journal
                                                                              : LogStyle::Terminal;
}

QString formatLogLine(LogStyle lineStyle, QtMsgType type, const char* category,
                      const QString& message, const QString& now) {
  const QString where =
      category && *category ? QString::fromUtf8(category) + QLatin1String(": ") : QString();
  // One record is one line: a message with line breaks would otherwise start lines without a
  // time or a priority.
  QString text = message;
  text.replace(QLatin1Char('\n'), QLatin1String(" | "));
  // The texts are filled in by one arg call, so a "%1" inside a message stays as it is.
  if (lineStyle == LogStyle::Journal)
    return QStringLiteral("<%1>%2%3").arg(priority(type)).arg(where, text);
  return QStringLiteral("%1 %2 %3%4").arg(now, QLatin1String(levelName(type)), where, text);
}

void installServerLog() {
  style = logStyleForStderr();
  qInstallMessageHandler(writeMessage);
}

std::optional<LogLevel> logLevelNamed(const QString& name) {
  if (name == QLatin1String("debug")) return LogLevel::Debug;
  if (name == QLatin1String("info")) return LogLevel::Info;
  if (name == QLatin1String("warning")) return LogLevel::Warning;
  return std::nullopt;
}

void setServerLogLevel(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nhox.*.debug=true"));
      return;
    case LogLevel::Info:
      QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
      return;
    case LogLevel::Warning:
      QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
      return;
  }
}

}  // namespace appserver
