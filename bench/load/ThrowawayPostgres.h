#pragma once
// A PostgreSQL cluster of the benchmark's own: initdb in a temporary folder, started with
// pg_ctl on a free loopback port (from 55500 up) with fsync and synchronous commit on, a
// database "hox_bench" for user hox (trust authentication, loopback only). Run as user
// postgres when the benchmark runs as root. Stopped and removed when destroyed. It never
// touches any other server.

#include <QString>
#include <QTemporaryDir>

namespace bench {

class ThrowawayPostgres {
 public:
  ThrowawayPostgres();  // throws std::runtime_error with the step that failed
  ~ThrowawayPostgres();

  int port() const { return port_; }
  QString serverUrl() const;    // as hox-appserver --db reads it
  QString conninfo() const;     // as libpq reads it
  QString description() const;  // version, port, folder

 private:
  int run(const QString& program, const QStringList& arguments) const;

  QTemporaryDir dir_;
  QString bin_;
  int port_ = 0;
  bool started_ = false;
};

}  // namespace bench
