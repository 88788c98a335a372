/*
 * Creates a PostgreSQL cluster in a temporary folder, starts it on a free loopback port and adds
 * an empty database, all within the constructor. The steps depend on each other: the folder's
 * owner is settled before initdb, the port before the start, and createdb needs the running
 * server. Each program goes through run(), which switches user when the caller is root. The
 * destructor stops the server, after which the folder member removes the files.
 */
#include "ThrowawayPostgres.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCollator>
#include <QDir>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace bench {

namespace {

constexpr int kFirstPort = 55500;
constexpr int kLastPort = 55599;
constexpr int kStepTimeoutMs = 120000;

bool portIsFree(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A successful bind shows that no one holds the port; closing the socket gives it up again for
  // the server to take.
  const bool free =
      fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return free;
}

QString newestPostgresBin() {
  QStringList versions =
      QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  QCollator collator;
  // Compares digits as numbers, so 16 sorts after 9.6; plain text order would put 9.6 last.
  collator.setNumericMode(true);
  std::sort(versions.begin(), versions.end(), collator);
  if (versions.isEmpty()) throw std::runtime_error("no PostgreSQL under /usr/lib/postgresql");
  return QStringLiteral("/usr/lib/postgresql/%1/bin").arg(versions.last());
}

}  // namespace

ThrowawayPostgres::ThrowawayPostgres() : dir_(QDir::tempPath() + "/hox-bench-pg-XXXXXX") {
  if (!dir_.isValid()) throw std::runtime_error("cannot create a folder for PostgreSQL");
  bin_ = newestPostgresBin();
  // PostgreSQL refuses to run as root, so the folder is handed to the user postgres, under whom
  // run() then starts the programs.
  if (::geteuid() == 0) {
    const passwd* postgres = ::getpwnam("postgres");
    if (!postgres ||
        ::chown(dir_.path().toLocal8Bit().constData(), postgres->pw_uid, postgres->pw_gid) != 0)
      throw std::runtime_error("running as root needs the user postgres to own the cluster");
  }
  // The loop ends at the first free port, since a non-zero port_ fails its condition.
  for (int port = kFirstPort; port <= kLastPort && !port_; ++port)
    if (portIsFree(port)) port_ = port;
  if (!port_) throw std::runtime_error("no free port from 55500 to 55599 for PostgreSQL");

  const QString data = dir_.filePath("data");
  if (run(bin_ + "/initdb", {"-D", data, "-U", "hox", "--auth=trust", "-E", "UTF8"}) != 0)
    throw std::runtime_error("initdb failed");
  // With -k the Unix socket is put into the cluster's own folder, so no shared socket directory is
  // needed.
  const QString options = QStringLiteral(
                              "-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=on"
                              " -c synchronous_commit=on -c max_connections=400")
                              .arg(port_)
                              .arg(dir_.path());
  // With -w pg_ctl returns only when the server accepts connections or the start has failed, so
  // createdb can follow directly.
  if (run(bin_ + "/pg_ctl",
          {"-D", data, "-l", dir_.filePath("server.log"), "-w", "-o", options, "start"}) != 0)
    throw std::runtime_error("pg_ctl start failed; see " +
                             dir_.filePath("server.log").toStdString());
  started_ = true;
  if (run(bin_ + "/createdb",
          {"-h", "127.0.0.1", "-p", QString::number(port_), "-U", "hox", "hox_bench"}) != 0)
    throw std::runtime_error("createdb hox_bench failed");
}

ThrowawayPostgres::~ThrowawayPostgres() {
  // Fast mode disconnects remaining clients instead of waiting for them, and -w holds the
  // destructor until the server is down, before dir_ deletes its files.
  if (started_) run(bin_ + "/pg_ctl", {"-D", dir_.filePath("data"), "-m", "fast", "-w", "stop"});
}

QString ThrowawayPostgres::serverUrl() const {
  return QStringLiteral("postgresql://hox@127.0.0.1:%1/hox_bench").arg(port_);
}

QString ThrowawayPostgres::conninfo() const {
  return QStringLiteral("host=127.0.0.1 port=%1 user=hox dbname=hox_bench").arg(port_);
}

QString ThrowawayPostgres::description() const {
  return QStringLiteral("own throwaway cluster on 127.0.0.1:%1 in %2").arg(port_).arg(dir_.path());
}

// Returns the program's exit code, or -1 when it could not start, ran past the timeout or crashed.
// Its output is printed only for a non-zero exit code.
int ThrowawayPostgres::run(const QString& program, const QStringList& arguments) const {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.setWorkingDirectory(dir_.path());  // postgres may not enter the caller's folder
  if (::geteuid() == 0)
    process.start(QStringLiteral("runuser"),
                  QStringList{"-u", "postgres", "--", program} + arguments);
  else
    process.start(program, arguments);
  if (!process.waitForFinished(kStepTimeoutMs)) {
    process.kill();
    process.waitForFinished();
    return -1;
  }
  const QString text = QString::fromLocal8Bit(process.readAll());
  if (process.exitCode() != 0) fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(text));
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace bench
