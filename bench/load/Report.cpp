/*
 * Keeps the figures of each measurement under engine, method, client count and what was measured,
 * and prints them as table rows and as verdicts against fixed targets. add() has to come first:
 * the rows and targets look their figures up again through find(). When one of the figures they
 * need is absent they print nothing, so a partial benchmark still gives a readable report. Idle
 * connection results are kept separately, by engine.
 */
#include "Report.h"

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

void Report::ratioTarget(const char* label, const std::string& engine, Method method, int clients,
                         double wanted) const {
  const RunFigures* server = find(engine, method, clients, Measured::Server);
  const RunFigures* database = find(engine, method, clients, Measured::Database);
  if (!server || !database) return;
  // The verdict uses the unrounded ratio: 0.4996 is printed as 0.500 and is still "NOT met"
  // against 0.5. With 12000 and 20000 calls/s the ratio is 0.600 and the target is met.
  const double ratio = server->callsPerSecond / database->callsPerSecond;
  std::printf(
      "  %-8s %-15s %2d clients: server/bare %.3f (%.0f / %.0f calls/s), target >= %.1f:"
      " %s\n",
      engine.c_str(), label, clients, ratio, server->callsPerSecond, database->callsPerSecond,
      wanted, verdict(ratio >= wanted));
}

// Judged with one client, where calls do not queue behind those of other clients and the medians
// can be subtracted as the cost of a single call.
void Report::addedLatencyTarget(const std::string& engine) const {
  const Method method = Method::Get;
  const RunFigures* server = find(engine, method, 1, Measured::Server);
  const RunFigures* database = find(engine, method, 1, Measured::Database);
  const RunFigures* loopback = find(engine, method, 1, Measured::Loopback);
  if (!server || !database || !loopback) return;
  const double added = addedUs(*server, *database, *loopback);
  std::printf(
      "  %-8s %-15s  1 client : adds %.1f us at p50 (%.3f - %.3f - %.3f ms),"
      " target <= 60 us: %s\n",
      engine.c_str(), method == Method::Get ? "GetEmpresa" : "SetParamEmpresa", added,
      server->p50Ms, database->p50Ms, loopback->p50Ms, verdict(added <= 60));
}

void Report::tailTarget(const std::string& engine, Method method, int clients,
                        double factor) const {
  const RunFigures* server = find(engine, method, clients, Measured::Server);
  const RunFigures* database = find(engine, method, clients, Measured::Database);
  if (!server || !database) return;
  const auto spread = [](const RunFigures& figures) {
    // A median of zero gives 0 instead of a division by zero.
    return figures.p50Ms > 0 ? figures.p99Ms / figures.p50Ms : 0.0;
  };
  const double ratio = spread(*server);
  std::printf(
      "  %-8s %-15s %2d clients: p99/p50 %.2f (%.3f / %.3f ms), target <= %.0f: %s;"
      " bare database p99/p50 %.2f\n",
      engine.c_str(), method == Method::Get ? "GetEmpresa" : "SetParamEmpresa", clients, ratio,
      server->p99Ms, server->p50Ms, factor, verdict(ratio <= factor), spread(*database));
}

// Expects the measurements to be finished. The engine names and client counts here must equal
// those passed to add(), or the target is silently left out.
void Report::printTargets() const {
  std::printf("\ntargets, from the figures above:\n");
  ratioTarget("GetEmpresa", "postgres", Method::Get, 64, 0.5);
  ratioTarget("GetEmpresa", "postgres", Method::Get, 16, 0.5);
  for (const char* engine : {"sqlite", "postgres"}) addedLatencyTarget(engine);
  for (const int clients : {1, 16, 64}) {
    tailTarget("sqlite", Method::Get, clients, 2);
    tailTarget("postgres", Method::Get, clients, 2);
    tailTarget("postgres", Method::Set, clients, 2);
  }
  // Saves on sqlite have a tail target at 16 clients only, with a wider factor of 5 instead of 2.
  tailTarget("sqlite", Method::Set, 16, 5);
  ratioTarget("SetParamEmpresa", "postgres", Method::Set, 16, 0.5);
  ratioTarget("SetParamEmpresa", "sqlite", Method::Set, 16, 0.7);
  // The held count is compared with a fixed 1000, not with the number opened, so a run that opens
  // 500 cannot meet it even if all of them are held.
  for (const auto& [engine, idle] : idle_)
    std::printf(
        "  %-8s idle connections: %.1f KiB each, target <= 64 KiB: %s; %d of %d held,"
        " target 1000: %s\n",
        engine.c_str(), idle.kibPerConnection, verdict(idle.kibPerConnection <= 64), idle.held,
        idle.opened, verdict(idle.held >= 1000));
}

}  // namespace bench
