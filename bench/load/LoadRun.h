#pragma once
// Runs N clients at once for a fixed time and summarises their latencies. A client is a
// session made on its own thread (connect, prepare: untimed), warmed up, then started
// together with the others; each call is timed from just before its request to just after
// its answer.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// One client's connection to what is measured (the server, the database, a bare socket).
class LoadSession {
 public:
  virtual ~LoadSession() = default;
  // Makes call number `index` of this client; false when it failed (the client then stops).
  virtual bool call(long index) = 0;
};

// Makes the session of client `client` (0-based); throws std::exception when it cannot.
using SessionFactory = std::function<std::unique_ptr<LoadSession>(int client)>;

struct RunFigures {
  double callsPerSecond = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  double p999Ms = 0;
  long calls = 0;                 // timed calls
  long warmUpCalls = 0;           // untimed calls before them
  double serverCpuUsPerCall = 0;  // when the server's CPU time was measured (see ServerProcess)
  int failures = 0;               // clients that stopped on a failed call or could not start
  std::string firstError;
};

RunFigures runClients(int clients, double seconds, const SessionFactory& factory);

// The median of each figure over several runs of the same step.
RunFigures medianOf(std::vector<RunFigures> runs);

}  // namespace bench
