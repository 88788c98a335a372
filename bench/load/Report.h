#pragma once
// The figures of a load run: a table per engine as they come, a tab-separated file for the
// plot, and at the end each target checked against the figures of this run.

#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "LoadRun.h"
#include "Workload.h"

namespace bench {

enum class Measured { Server, Database, Loopback };

// A normal client next to many idle connections: its figures without them and with them, on
// the server and on the bare epoll holder, and what the idle connections cost each.
struct ConnectionFigures {
  int asked = 0;
  struct Side {
    int opened = 0;     // idle connections that opened
    int answering = 0;  // of them, those that answered a call afterwards
    double kibPerConnection = 0;
    RunFigures alone;       // the normal client before the idle connections opened
    RunFigures besideIdle;  // the normal client while they are held
  };
  Side server, holder;
};

class Report {
 public:
  // `tls`: the server speaks TLS, which sets the memory target of an idle connection.
  Report(std::FILE* tsv, bool tls) : tsv_(tsv), tls_(tls) {}

  void add(const std::string& engine, Method method, int clients, Measured what,
           const RunFigures& figures);
  void printHeader() const;
  // The row of one method and client count, from the three figures added for it.
  void printRow(const std::string& engine, Method method, int clients) const;
  void addIdle(const std::string& engine, int opened, int held, double kibPerConnection);
  void addConnections(const std::string& engine, const ConnectionFigures& figures);
  void printTargets() const;

 private:
  using Key = std::tuple<std::string, Method, int, Measured>;
  const RunFigures* find(const std::string& engine, Method method, int clients,
                         Measured what) const;
  void cpuTarget(const std::string& engine) const;
  // GetEmpresa against pgbench-like bare statements on PostgreSQL; on SQLite against the
  // smaller of the bare statement's and the bare round trip's rates.
  void rateTarget(const std::string& engine, int clients, double wanted) const;
  // A read at one client: what the server adds above the bare statement and round trip.
  void addedLatencyTarget(const std::string& engine) const;
  void historyTarget(const std::string& engine) const;
  void connectionTargets(const std::string& engine, const ConnectionFigures& figures) const;

  std::FILE* tsv_;
  bool tls_;
  std::map<Key, RunFigures> figures_;
  struct Idle {
    int opened, held;
    double kibPerConnection;
  };
  std::map<std::string, Idle> idle_;
  std::map<std::string, ConnectionFigures> connections_;
};

}  // namespace bench
