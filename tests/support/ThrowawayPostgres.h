#pragma once
// A PostgreSQL cluster of a test's (or a benchmark's) own, in a temporary folder, on a free
// loopback port: for tests that stop and start the database, which they may never do to the
// shared test server. Run as the postgres user when the tests run as root. Removed at the end.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class ThrowawayPostgres {
 public:
  // Creates and starts the cluster with the server settings `settings` ("name=value"), which
  // come after the defaults (fsync off) and so may override them; check ready(), and why()
  // when it is not.
  explicit ThrowawayPostgres(const QStringList& settings = {});
  ~ThrowawayPostgres();
  ThrowawayPostgres(const ThrowawayPostgres&) = delete;
  ThrowawayPostgres& operator=(const ThrowawayPostgres&) = delete;

  bool ready() const { return ready_; }
  const QString& why() const { return why_; }
  // The URL of its database "hox" (user hox, trust authentication), and the same for libpq.
  QString url() const;
  QString conninfo() const;
  quint16 port() const { return port_; }
  QString folder() const { return dir_.path(); }
  // Stops the server as a crash would (immediate mode), and starts it again.
  bool stop();
  bool start();
  // What the server has logged so far.
  QString serverLog() const;

 private:
  bool run(const QString& program, const QStringList& arguments);

  QTemporaryDir dir_;
  QStringList settings_;
  QString bin_;
  quint16 port_ = 0;
  bool ready_ = false;
  QString why_;
};
