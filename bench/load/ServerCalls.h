#pragma once
// The calls of a load client to hox-appserver, made once per client before the timed run
// (with the project's wire encoding, as the host makes them) and then sent as fixed bytes:
// GetEmpresa of the client's company, the two saves that move its minimum value from 1 to
// 2 and back, each carrying the loaded values as the original ones, and GetHistorico of the
// company's newest history page.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoadRun.h"
#include "Workload.h"

namespace bench {

class LineSocket;
class TlsContext;

// How a load client reaches the server: its port, TLS (when set) and the login line it
// sends first (empty: none).
struct ServerLink {
  uint16_t port = 0;
  const TlsContext* tls = nullptr;
  std::string login;
};

struct ClientCalls {
  std::string open;
  std::string get;
  std::string raise;  // 1 -> 2
  std::string lower;  // 2 -> 1
  std::string history;
  std::string getReply;  // the server's answers to `get`, `raise` and `history`, as it sent them
  std::string saveReply;
  std::string historyReply;
};

// Asks the server (whose load companies hold value 1) for the client's record and builds its
// calls; checks that a save and its reverse succeed and that the history page has rows.
// Throws std::runtime_error.
ClientCalls prepareClientCalls(const ServerLink& link, int client);

// True for a reply that carries a successful server result.
bool isSuccessReply(const std::string& reply);

// A client of the server that sends its prepared calls; the login and `open` are sent on
// connecting.
std::unique_ptr<LoadSession> serverSession(const ServerLink& link, const ClientCalls& calls,
                                           Method method);
// A client of a bare loopback server that sends the same bytes.
std::unique_ptr<LoadSession> bareSession(uint16_t port, const ClientCalls& calls, Method method);

// Connections that each have opened the server object (after the link's login) and then
// stay idle; the first that cannot connect or open ends the opening.
class IdleConnections {
 public:
  IdleConnections(const ServerLink& link, const ClientCalls& calls, int count);
  ~IdleConnections();
  int opened() const { return int(sockets_.size()); }
  // How many of them answer a GetEmpresa now (each one call).
  int answering();

 private:
  const ClientCalls& calls_;
  std::vector<std::unique_ptr<LineSocket>> sockets_;
};

}  // namespace bench
