#pragma once
// The floor under the server: the server's statements as bare prepared statements straight
// on the database through its own client library (sqlite3, libpq), one connection per
// client, each statement prepared once per connection.

#include <memory>
#include <string>

#include "LoadRun.h"
#include "Workload.h"

namespace bench {

// One client's connection to the database: each call the bare work of the server's method.
class FloorSession : public LoadSession {
 public:
  explicit FloorSession(Method method) : method_(method) {}
  bool call(long index) override;

 protected:
  virtual bool read() = 0;
  virtual bool save() = 0;
  virtual bool readHistory() = 0;

 private:
  Method method_;
};

class FloorDatabase {
 public:
  virtual ~FloorDatabase() = default;
  // Engine, client library and the settings that matter for the figures.
  virtual std::string description() = 0;
  // Runs statements of the benchmark's own setup (companies, resets); throws on failure.
  virtual void execute(const std::string& sql) = 0;
  // The bare work of `method` for client `client` on a connection of its own.
  virtual std::unique_ptr<LoadSession> session(int client, Method method) = 0;

  // Whether the schema keeps a history of changes, so that a save also writes a history row.
  bool writesHistory() const { return writesHistory_; }
  void detectHistory();

 private:
  bool writesHistory_ = false;
};

// An SQLite file, as the server opens it (WAL, foreign keys on).
std::unique_ptr<FloorDatabase> openSqliteFloor(const std::string& path);
// A PostgreSQL database: libpq connection string.
std::unique_ptr<FloorDatabase> openPostgresFloor(const std::string& conninfo);

}  // namespace bench
