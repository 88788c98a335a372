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

class Report {
 public:
  explicit Report(std::FILE* tsv) : tsv_(tsv) {}

  void add(const std::string& engine, Method method, int clients, Measured what,
           const RunFigures& figures);
  void printHeader() const;
  // The row of one method and client count, from the three figures added for it.
  void printRow(const std::string& engine, Method method, int clients) const;
  void addIdle(const std::string& engine, int opened, int held, double kibPerConnection);
  void printTargets() const;

 private:
  using Key = std::tuple<std::string, Method, int, Measured>;
  const RunFigures* find(const std::string& engine, Method method, int clients,
                         Measured what) const;
  void ratioTarget(const char* label, const std::string& engine, Method method, int clients,
                   double wanted) const;
  // A read at one client: what the server adds above the bare statement and round trip.
  void addedLatencyTarget(const std::string& engine) const;
  void tailTarget(const std::string& engine, Method method, int clients, double factor) const;

  std::FILE* tsv_;
  std::map<Key, RunFigures> figures_;
  struct Idle {
    int opened, held;
    double kibPerConnection;
  };
  std::map<std::string, Idle> idle_;
};

}  // namespace bench
