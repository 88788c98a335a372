#pragma once
// A server program as a child process on 127.0.0.1 with a port of its own choosing, read back
// from its "listening on" log line: the real hox-appserver over a given database, or a floor.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <cstdint>

namespace bench {

class ServerProcess {
 public:
  // Starts `program ARGUMENTS...` and waits until it logs "listening on HOST:PORT"; throws
  // std::runtime_error with the end of its log when it does not.
  ServerProcess(const QString& program, const QStringList& arguments);
  // The application server: `program --listen 127.0.0.1:0 --db DATABASE --demo EXTRA...`.
  ServerProcess(const QString& program, const QString& database, const QStringList& extra);
  ~ServerProcess();  // SIGTERM, then kill if it does not stop

  uint16_t port() const { return port_; }
  qint64 pid() const { return process_.processId(); }
  QString commandLine() const;
  // Resident memory of the process (VmRSS), KiB; -1 when it cannot be read.
  long residentKiB() const;
  // CPU time the process has used so far (user + system), seconds; -1 when it cannot be read.
  double cpuSeconds() const;
  QString logTail() const;

 private:
  QProcess process_;
  QTemporaryFile log_;
  uint16_t port_ = 0;
};

}  // namespace bench
