#pragma once
// Asks the database whether it answers now, on a thread of its own with a connection of its
// own, so that a caller waits at most its timeout however long the database takes: a
// connect to an unreachable host, a statement on a broken connection.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "db/DatabaseLocation.h"

namespace hoxdb {
class Connection;
}

namespace appserver {

class DatabaseProbe {
 public:
  explicit DatabaseProbe(hoxdb::DatabaseLocation location);
  ~DatabaseProbe();  // waits for a probe under way (at most the database's connect timeout)
  DatabaseProbe(const DatabaseProbe&) = delete;
  DatabaseProbe& operator=(const DatabaseProbe&) = delete;

  // True when a probe begun after this call (or joined while queued) saw the database answer
  // within `timeoutMs`; callers at the same moment share one probe.
  bool answers(int timeoutMs);

 private:
  void run();
  bool probeOnce();
  bool selectOne();  // on connection_, opened first when there is none; dropped when it fails

  const hoxdb::DatabaseLocation location_;
  std::unique_ptr<hoxdb::Connection> connection_;  // the probe thread's only
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t requested_ = 0;
  std::uint64_t completed_ = 0;
  bool lastAnswered_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace appserver
