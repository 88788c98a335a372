#pragma once
// The hox-appserver program for tests that run it as its users do: its path, the wait for
// the line that says where it listens, the program running for the length of a test, and a
// user added to its database.

#include <QProcess>
#include <QString>

namespace hoxtest {

QString programPath();

// Waits for the "listening on 127.0.0.1:PORT" line and returns the port (0 when it does not
// come); `log` collects what the program wrote (to its stderr, or to `logFile` when given).
quint16 waitForListening(QProcess& process, QString& log, const QString& logFile = {});

// Runs "user add `name`" on the database at `location` with `password` on standard input;
// empty when it succeeded, else what the program said.
QString addUser(const QString& location, const QString& name, const QByteArray& password);

// The program on `database` with two workers, listening on a port of its own, its log
// gathered; check port() != 0.
class RunningServer {
 public:
  explicit RunningServer(const QString& database, const QStringList& more = {});
  ~RunningServer();
  quint16 port() const { return port_; }
  const QString& log();
  bool running() const { return process_.state() == QProcess::Running; }
  // Ends the program and returns its exit code.
  int stop();

 private:
  QProcess process_;
  QString log_;
  quint16 port_ = 0;
};

}  // namespace hoxtest
