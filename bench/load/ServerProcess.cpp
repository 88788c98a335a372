#include "ServerProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>

#include <unistd.h>

namespace bench {

namespace {
constexpr int kStartTimeoutMs = 60000;
constexpr int kStopTimeoutMs = 10000;
}  // namespace

ServerProcess::ServerProcess(const QString& program, const QString& database,
                             const QStringList& extra)
    : ServerProcess(program,
                    QStringList{"--listen", "127.0.0.1:0", "--db", database, "--demo"} + extra) {}

ServerProcess::ServerProcess(const QString& program, const QStringList& arguments) {
  if (!log_.open()) throw std::runtime_error("cannot create the server's log file");
  process_.setProgram(program);
  process_.setArguments(arguments);
  process_.setStandardOutputFile(log_.fileName(), QIODevice::Append);
  process_.setStandardErrorFile(log_.fileName(), QIODevice::Append);
  process_.start();
  if (!process_.waitForStarted(kStartTimeoutMs))
    throw std::runtime_error("cannot start " + program.toStdString() + ": " +
                             process_.errorString().toStdString());
  static const QRegularExpression listening(QStringLiteral("listening on \\S*:(\\d+)"));
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < kStartTimeoutMs) {
    const QRegularExpressionMatch match = listening.match(logTail());
    if (match.hasMatch()) {
      port_ = uint16_t(match.captured(1).toUInt());
      return;
    }
    if (process_.waitForFinished(20)) break;  // it exited: no point in waiting on
  }
  const std::string tail = logTail().toStdString();
  process_.kill();
  process_.waitForFinished(kStopTimeoutMs);
  throw std::runtime_error(QFileInfo(program).fileName().toStdString() +
                           " did not start listening; its log:\n" + tail);
}

ServerProcess::~ServerProcess() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(kStopTimeoutMs)) {
    process_.kill();
    process_.waitForFinished(kStopTimeoutMs);
  }
}

QString ServerProcess::commandLine() const {
  return (QStringList{process_.program()} + process_.arguments()).join(QLatin1Char(' '));
}

long ServerProcess::residentKiB() const {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid()));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  // A line such as "VmRSS:   20480 kB" gives 20480: the name is cut, the blanks trimmed and the
  // unit split off.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

double ServerProcess::cpuSeconds() const {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid()));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  // The fields after the command name, which is in parentheses and may hold spaces.
  const QByteArray text = stat.readAll();
  // Skipping ") " makes field 3 index 0, so "7 (a b) S 1" leaves "S 1" and field 14 lands at index
  // 11.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  constexpr int kUtime = 11, kStime = 12;  // fields 14 and 15 of the whole line
  if (fields.size() <= kStime) return -1;
  // Both counts are in clock ticks: 250 ticks at 100 per second are 2.5 seconds.
  return double(fields[kUtime].toLongLong() + fields[kStime].toLongLong()) /
         double(sysconf(_SC_CLK_TCK));
}

QString ServerProcess::logTail() const {
  QFile file(log_.fileName());
  if (!file.open(QIODevice::ReadOnly)) return {};
  const qint64 size = file.size();
  // At most the last 4000 bytes are read; for a shorter log the start is held at 0.
  file.seek(std::max<qint64>(0, size - 4000));
  return QString::fromUtf8(file.readAll());
}

}  // namespace bench
