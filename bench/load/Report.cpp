#include "Report.h"

#include <algorithm>
#include <utility>

namespace bench {

namespace {

const char* measuredName(Measured what) {
  switch (what) {
    case Measured::Server:
      return "server";
    case Measured::Database:
      return "database";
    case Measured::Loopback:
      return "loopback";
  }
  return "?";
}

const char* verdict(bool met) {
  return met ? "met" : "NOT met";
}

// Microseconds that a call through the server adds at the median above the bare statement
// and the bare loopback round trip.
double addedUs(const RunFigures& server, const RunFigures& database, const RunFigures& loopback) {
  // With medians of 0.250, 0.120 and 0.030 ms the server adds 0.100 ms, or 100 us. The result can
  // be negative when the server's median is below the sum of the other two.
  return (server.p50Ms - database.p50Ms - loopback.p50Ms) * 1000.0;
}

}  // namespace

void Report::add(const std::string& engine, Method method, int clients, Measured what,
                 const RunFigures& figures) {
  // Adding the same combination again replaces the earlier figures in memory, while the
  // tab-separated output keeps both lines.
  figures_[{engine, method, clients, what}] = figures;
  if (tsv_) {
    std::fprintf(tsv_, "%s\t%s\t%d\t%s\t%.1f\t%.4f\t%.4f\t%.4f\t%d\t%.1f\n", engine.c_str(),
                 methodName(method), clients, measuredName(what), figures.callsPerSecond,
                 figures.p50Ms, figures.p99Ms, figures.p999Ms, figures.failures,
                 figures.serverCpuUsPerCall);
    // Flushed after each line, so that the results so far survive if a later step ends the
    // program.
    std::fflush(tsv_);
  }
}

// The pointer refers to the stored entry, so a later add() for the same combination changes what
// it shows; null means not measured.
const RunFigures* Report::find(const std::string& engine, Method method, int clients,
                               Measured what) const {
  const auto found = figures_.find({engine, method, clients, what});
  return found == figures_.end() ? nullptr : &found->second;
}

void Report::printHeader() const {
  // Group widths follow from the columns below: five of 9 characters with four spaces make 49,
  // four with three make 39, and two with one make 19. A column changed here must change in
  // printRow() too.
  std::printf("%-6s %7s | %-49s | %-39s | %-19s | %7s %8s\n", "", "",
              "hox-appserver (through the socket)", "bare database (client library)",
              "bare loopback", "server/", "added");
  std::printf("%-6s %7s | %9s %9s %9s %9s %9s | %9s %9s %9s %9s | %9s %9s | %7s %8s\n", "method",
              "clients", "calls/s", "p50 ms", "p99 ms", "p99.9 ms", "cpu us", "calls/s", "p50 ms",
              "p99 ms", "p99.9 ms", "calls/s", "p50 ms", "db", "p50 us");
}

void Report::printRow(const std::string& engine, Method method, int clients) const {
  const RunFigures* server = find(engine, method, clients, Measured::Server);
  const RunFigures* database = find(engine, method, clients, Measured::Database);
  const RunFigures* loopback = find(engine, method, clients, Measured::Loopback);
  // A row needs all three measurements, because its last two columns compare them.
  if (!server || !database || !loopback) return;
  std::printf(
      "%-6s %7d | %9.0f %9.3f %9.3f %9.3f %9.1f | %9.0f %9.3f %9.3f %9.3f | %9.0f %9.3f | %7.3f "
      "%8.1f\n",
      methodName(method), clients, server->callsPerSecond, server->p50Ms, server->p99Ms,
      server->p999Ms, server->serverCpuUsPerCall, database->callsPerSecond, database->p50Ms,
      database->p99Ms, database->p999Ms, loopback->callsPerSecond, loopback->p50Ms,
      server->callsPerSecond / database->callsPerSecond, addedUs(*server, *database, *loopback));
  // Failures go below the row they concern, since a client that stopped early lowers the load
  // behind its figures. The pointers are compared to recover which measurement each one is.
  for (const RunFigures* figures : {server, database, loopback})
    if (figures->failures > 0)
      std::printf("       %d client(s) of the %s stopped on a failure: %s\n", figures->failures,
                  figures == server     ? "server"
                  : figures == database ? "database"
                                        : "loopback",
                  figures->firstError.c_str());
  std::fflush(stdout);
}

// Prints at once and also stores the numbers, which printTargets() judges at the end.
void Report::addIdle(const std::string& engine, int opened, int held, double kibPerConnection) {
  idle_[engine] = {opened, held, kibPerConnection};
  std::printf(
      "idle connections: %d opened (each after open), %d answered afterwards;"
      " server memory %.1f KiB per idle connection (VmRSS growth / connections)\n",
      opened, held, kibPerConnection);
  std::fflush(stdout);
}

void Report::addConnections(const std::string& engine, const ConnectionFigures& figures) {
  connections_[engine] = figures;
  std::printf("%-28s | %8s %9s | %9s %9s %9s | %9s %9s %9s\n", "", "", "KiB per", "alone", "", "",
              "beside the idle ones", "", "");
  std::printf("%-28s | %8s %9s | %9s %9s %9s | %9s %9s %9s\n", "", "held", "idle conn", "calls/s",
              "p50 ms", "p99 ms", "calls/s", "p50 ms", "p99 ms");
  for (const auto& [name, side] : {std::pair{"hox-appserver", &figures.server},
                                   std::pair{"bare epoll holder", &figures.holder}}) {
    std::printf("%-28s | %8d %9.2f | %9.0f %9.3f %9.3f | %9.0f %9.3f %9.3f\n", name, side->opened,
                side->kibPerConnection, side->alone.callsPerSecond, side->alone.p50Ms,
                side->alone.p99Ms, side->besideIdle.callsPerSecond, side->besideIdle.p50Ms,
                side->besideIdle.p99Ms);
    for (const RunFigures* run : {&side->alone, &side->besideIdle})
      if (run->failures > 0)
        std::printf("       the normal client of the %s stopped on a failure: %s\n", name,
                    run->firstError.c_str());
  }
  std::printf("idle connections asked: %d; answering a call afterwards: server %d, holder %d\n",
              figures.asked, figures.server.answering, figures.holder.answering);
  std::fflush(stdout);
}

void Report::cpuTarget(const std::string& engine) const {
  for (const auto& [key, figures] : figures_) {
    const auto& [keyEngine, method, clients, what] = key;
    if (keyEngine != engine || method != Method::Get || what != Measured::Server) continue;
    std::printf(
        "  %-8s GetEmpresa      %2d clients: server CPU %.1f us per call, target <= 25 us: %s\n",
        engine.c_str(), clients, figures.serverCpuUsPerCall,
        verdict(figures.serverCpuUsPerCall <= 25));
  }
}

void Report::rateTarget(const std::string& engine, int clients, double wanted) const {
  const RunFigures* server = find(engine, Method::Get, clients, Measured::Server);
  const RunFigures* database = find(engine, Method::Get, clients, Measured::Database);
  const RunFigures* loopback = find(engine, Method::Get, clients, Measured::Loopback);
  if (!server || !database || !loopback) return;
  // SQLite's bare statement is faster than any round trip: the bound is the slower of the two.
  const bool sqlite = engine == "sqlite";
  const double floor = sqlite ? std::min(database->callsPerSecond, loopback->callsPerSecond)
                              : database->callsPerSecond;
  const double ratio = server->callsPerSecond / floor;
  std::printf(
      "  %-8s GetEmpresa      %2d clients: server / %s %.3f (%.0f / %.0f calls/s),"
      " target >= %.1f: %s\n",
      engine.c_str(), clients, sqlite ? "min(bare db, bare loopback)" : "bare db", ratio,
      server->callsPerSecond, floor, wanted, verdict(ratio >= wanted));
}

void Report::addedLatencyTarget(const std::string& engine) const {
  const RunFigures* server = find(engine, Method::Get, 1, Measured::Server);
  const RunFigures* database = find(engine, Method::Get, 1, Measured::Database);
  const RunFigures* loopback = find(engine, Method::Get, 1, Measured::Loopback);
  if (!server || !database || !loopback) return;
  const double added = addedUs(*server, *database, *loopback);
  std::printf(
      "  %-8s GetEmpresa       1 client : adds %.1f us at p50 (%.3f - %.3f - %.3f ms),"
      " target <= 20 us: %s\n",
      engine.c_str(), added, server->p50Ms, database->p50Ms, loopback->p50Ms, verdict(added <= 20));
}

void Report::historyTarget(const std::string& engine) const {
  for (const auto& [key, server] : figures_) {
    const auto& [keyEngine, method, clients, what] = key;
    if (keyEngine != engine || method != Method::History || what != Measured::Server) continue;
    const RunFigures* database = find(engine, method, clients, Measured::Database);
    const RunFigures* loopback = find(engine, method, clients, Measured::Loopback);
    if (!database || !loopback) continue;
    const double bare = database->p50Ms + loopback->p50Ms;
    const double ratio = bare > 0 ? server.p50Ms / bare : 0;
    std::printf(
        "  %-8s GetHistorico    %2d clients: page p50 %.3f ms / (bare query %.3f + echo %.3f ms)"
        " = %.2f, target <= 1.5: %s\n",
        engine.c_str(), clients, server.p50Ms, database->p50Ms, loopback->p50Ms, ratio,
        verdict(ratio <= 1.5));
  }
}

void Report::connectionTargets(const std::string& engine, const ConnectionFigures& figures) const {
  const ConnectionFigures::Side& server = figures.server;
  const ConnectionFigures::Side& holder = figures.holder;
  std::printf(
      "  %-8s connections: %d of %d held (bare holder %d), %d answering; target 10000"
      " held: %s\n",
      engine.c_str(), server.opened, figures.asked, holder.opened, server.answering,
      verdict(server.opened >= 10000 && server.answering == server.opened));
  const double wantedKib = tls_ ? 24 : 4;
  std::printf(
      "  %-8s idle %s connection: %.2f KiB each (bare holder %.2f), target <= %.0f KiB: %s\n",
      engine.c_str(), tls_ ? "TLS" : "plain", server.kibPerConnection, holder.kibPerConnection,
      wantedKib, verdict(server.kibPerConnection <= wantedKib));
  // "Unchanged" within what a run on a shared machine repeats: a quarter.
  const auto growth = [](const ConnectionFigures::Side& side) {
    return side.alone.p99Ms > 0 ? side.besideIdle.p99Ms / side.alone.p99Ms : 0.0;
  };
  std::printf(
      "  %-8s normal client's p99 beside %d idle: %.3f ms, alone %.3f ms (x %.2f; bare holder"
      " x %.2f), target unchanged (<= x 1.25): %s\n",
      engine.c_str(), server.opened, server.besideIdle.p99Ms, server.alone.p99Ms, growth(server),
      growth(holder), verdict(growth(server) <= 1.25 && server.besideIdle.failures == 0));
}

void Report::printTargets() const {
  std::printf("\ntargets, from the figures above:\n");
  for (const char* engine : {"sqlite", "postgres"}) {
    cpuTarget(engine);
    for (const int clients : {16, 64})
      rateTarget(engine, clients, engine == std::string("sqlite") ? 0.5 : 0.8);
    addedLatencyTarget(engine);
    historyTarget(engine);
    const auto idle = idle_.find(engine);
    if (idle != idle_.end()) {
      const double wantedKib = tls_ ? 24 : 4;
      std::printf(
          "  %-8s idle %s connection: %.1f KiB each (%d of %d answering), target <= %.0f"
          " KiB: %s\n",
          engine, tls_ ? "TLS" : "plain", idle->second.kibPerConnection, idle->second.held,
          idle->second.opened, wantedKib, verdict(idle->second.kibPerConnection <= wantedKib));
    }
    const auto connections = connections_.find(engine);
    if (connections != connections_.end()) connectionTargets(engine, connections->second);
  }
}

}  // namespace bench
