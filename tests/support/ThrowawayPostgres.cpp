/*
 * Gives a test its own PostgreSQL cluster by running the server's command-line programs as child
 * processes. The constructor finds those programs, takes a free port and then runs initdb, start()
 * and createdb in that order; ready_ turns true only when all of them succeed. Programs are
 * launched through run(), which leaves the output of a failed one in why_. stop() and start() work
 * on the same data folder and port, so url() and conninfo() stay valid across a restart.
 */
#include "ThrowawayPostgres.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QVersionNumber>

namespace {

// The newest installed server programs, or empty.
QString postgresBin() {
  QString best;
  QVersionNumber bestVersion;
  for (const QString& version :
       QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QVersionNumber number = QVersionNumber::fromString(version);
    const QString bin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
    // Versions compare by number, so 16 beats 9.6, which would win as text. A folder whose name is
    // no version parses to a null number, never greater than bestVersion, and is passed over.
    if (QFile::exists(bin + QStringLiteral("/pg_ctl")) && number > bestVersion) {
      best = bin;
      bestVersion = number;
    }
  }
  return best;
}

// Listening on port 0 makes the system choose a free port. The probe closes its socket on return,
// so the server can bind that port later; 0 means that listening failed.
quint16 freeLoopbackPort() {
  QTcpServer probe;
  return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

}  // namespace

ThrowawayPostgres::ThrowawayPostgres(const QStringList& settings)
    : dir_(QDir::tempPath() + QStringLiteral("/hox-pg-XXXXXX")), settings_(settings) {
  bin_ = postgresBin();
  if (bin_.isEmpty()) {
    why_ = QStringLiteral("no PostgreSQL server programs in /usr/lib/postgresql");
    return;
  }
  if (!dir_.isValid()) {
    why_ = QStringLiteral("no temporary folder");
    return;
  }
  // The server refuses to run as root; the postgres user must own its folder.
  if (::geteuid() == 0 &&
      !run(QStringLiteral("chown"), {QStringLiteral("postgres:postgres"), dir_.path()}))
    return;
  port_ = freeLoopbackPort();
  // The order matters: initdb creates the superuser hox, and createdb connects as that user to the
  // server that start() has brought up. The first failure skips the rest and leaves ready_ false.
  if (!run(bin_ + QStringLiteral("/initdb"),
           {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-U"),
            QStringLiteral("hox"), QStringLiteral("--auth=trust"), QStringLiteral("-E"),
            QStringLiteral("UTF8")}) ||
      !start() ||
      !run(bin_ + QStringLiteral("/createdb"),
           {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
            QString::number(port_), QStringLiteral("-U"), QStringLiteral("hox"),
            QStringLiteral("hox")}))
    return;
  ready_ = true;
}

ThrowawayPostgres::~ThrowawayPostgres() {
  // The pid file exists while the server runs. Stopping here comes before dir_ is destroyed, which
  // removes the folder the server works in.
  if (!bin_.isEmpty() && QFile::exists(dir_.filePath(QStringLiteral("data/postmaster.pid"))))
    stop();
}

QString ThrowawayPostgres::url() const {
  return QStringLiteral("postgresql://hox@127.0.0.1:%1/hox").arg(port_);
}

QString ThrowawayPostgres::conninfo() const {
  return QStringLiteral("host=127.0.0.1 port=%1 user=hox dbname=hox").arg(port_);
}

bool ThrowawayPostgres::start() {
  // The socket goes into the temporary folder too, so the cluster does not depend on write access
  // to the system's socket folder.
  QString options = QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                        .arg(port_)
                        .arg(dir_.path());
  for (const QString& setting : settings_) options += QStringLiteral(" -c ") + setting;
  return run(bin_ + QStringLiteral("/pg_ctl"),
             {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-l"),
              dir_.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
              QStringLiteral("-o"), options, QStringLiteral("start")});
}

QString ThrowawayPostgres::serverLog() const {
  QFile log(dir_.filePath(QStringLiteral("server.log")));
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

bool ThrowawayPostgres::stop() {
  return run(bin_ + QStringLiteral("/pg_ctl"),
             {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-m"),
              QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")});
}

bool ThrowawayPostgres::run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setWorkingDirectory(dir_.path());  // postgres may not enter the caller's folder
  // As root, programs are run as the postgres user, except chown: only root may give the folder
  // away.
  if (::geteuid() == 0 && program != QLatin1String("chown"))
    process.start(QStringLiteral("runuser"),
                  QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                              QStringLiteral("--"), program} +
                      arguments);
  else
    process.start(program, arguments);
  // A program that cannot start or runs longer than 60 seconds counts as failed, like a crash or a
  // nonzero exit code.
  const bool finished = process.waitForFinished(60000);
  if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
    return true;
  why_ = QStringLiteral("%1 failed: %2%3")
             .arg(program, QString::fromLocal8Bit(process.readAllStandardError()),
                  QString::fromLocal8Bit(process.readAllStandardOutput()));
  return false;
}
