// hox-appserver-faults: the real server program under the abuse it must survive, with the
// figures that docs/operations.md reports. Each part starts the program afresh on a temporary
// SQLite database (or on --db) and prints what it measured; nothing is asserted.
//
//   flood      a new client's connect, open and GetEmpresa while 300 connections flood the
//              server, 150 reading their replies and 150 never reading
//   idle       the server's memory with 1,000 connections open and idle
//   partial    its memory while 999 connections send 4 MiB each of a line that never ends
//   half-close 50 sessions that send their requests and end their side at once
//   dribble    a line sent one byte every half second, against --frame-timeout 2
//
//   hox-appserver-faults [--server PATH] [--db LOCATION] [--samples N]

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/FloodClients.h"
#include "load/LineSocket.h"
#include "load/ServerProcess.h"

namespace {

// The newline ends the request: the protocol here is one JSON message per line. The sessions below
// send this one before any kGet.
const std::string kOpen =
    R"({"jsonrpc":"2.0","id":1,"method":"open","params":["HOX00400.rdmParametroGestao"]})"
    "\n";
const std::string kGet = R"({"jsonrpc":"2.0","id":2,"method":"GetEmpresa","params":["01"]})"
                         "\n";

// Filled once by main and then shared, unchanged, by the five parts.
struct Settings {
  QString server;
  QString database;
  int samples = 500;
};

// Lifts the soft limit to the hard one, which needs no privilege. Child processes inherit the
// limit, so this has to run before the first server starts. A failure is ignored, and the parts
// then run with the limit as it was.
void raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Takes a copy because it sorts. The index is p times the count, rounded down and capped at the
// last element: of 500 values, 0.5 picks index 250, and 1.0 gives 500, capped to 499, the maximum.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

double msSince(const QElapsedTimer& timer) {
  // Divides nanoseconds, so fractions of a millisecond are kept.
  return double(timer.nsecsElapsed()) / 1e6;
}

void flood(const Settings& settings) {
  bench::ServerProcess server(settings.server, settings.database, {});
  // Declared after the server, so the flooders are destroyed first, while the server object still
  // exists.
  hoxtest::Flood flooders(server.port(), 150, 150, QByteArray::fromStdString(kOpen),
                          QByteArray::fromStdString(kGet));
  // Waits until the flood is really being answered before anything is timed. The 20 s deadline
  // keeps a slow server from holding the program here; the samples are then taken anyway.
  const QDeadlineTimer started(20000);
  while (flooders.repliesRead() < 3000 && !started.hasExpired()) QThread::msleep(10);
  std::vector<double> connectMs, openMs, getMs;
  std::string reply;
  for (int i = 0; i < settings.samples; ++i) {
    QElapsedTimer timer;
    timer.start();
    // Constructing the socket is the connect step. The client lives for one turn of the loop, so
    // each sample pays for a new connection.
    bench::LineSocket client(server.port());
    connectMs.push_back(msSince(timer));
    timer.restart();
    // A missing reply throws up to main, which ends the whole run, not just this sample.
    if (!client.exchange(kOpen, reply)) throw std::runtime_error("open got no reply");
    openMs.push_back(msSince(timer));
    timer.restart();
    if (!client.exchange(kGet, reply)) throw std::runtime_error("GetEmpresa got no reply");
    getMs.push_back(msSince(timer));
  }
  std::printf(
      "flood: %d new clients while 150 connections read and 150 never read (%lld flood "
      "replies, %lld flooders dropped and back)\n",
      settings.samples, qlonglong(flooders.repliesRead()), qlonglong(flooders.drops()));
  // The table holds references to the three vectors, which must outlive it; percentile() makes its
  // own copy at each call.
  const struct {
    const char* step;
    const std::vector<double>& ms;
  } steps[] = {{"connect", connectMs}, {"open", openMs}, {"GetEmpresa", getMs}};
  for (const auto& step : steps)
    std::printf("  %-10s p50 %7.2f ms  p99 %7.2f ms  max %7.2f ms\n", step.step,
                percentile(step.ms, 0.5), percentile(step.ms, 0.99), percentile(step.ms, 1.0));
}

void idle(const Settings& settings) {
  bench::ServerProcess server(settings.server, settings.database, {});
  // Read before the first client connects: the baseline for the rise per connection.
  const long before = server.residentKiB();
  std::vector<std::unique_ptr<bench::LineSocket>> clients;
  std::string reply;
  for (int i = 0; i < 1000; ++i) {
    clients.push_back(std::make_unique<bench::LineSocket>(server.port()));
    if (!clients.back()->exchange(kOpen, reply) || !clients.back()->exchange(kGet, reply))
      throw std::runtime_error("an idle client got no reply");
  }
  // Leaves the connections without requests for a moment before the memory is read.
  QThread::msleep(300);
  const long after = server.residentKiB();
  int served = 0;
  // Asks each held connection once more, to show that it still works after the wait. A failure
  // here lowers the count instead of throwing.
  for (auto& client : clients) served += client->exchange(kGet, reply) ? 1 : 0;
  std::printf(
      "idle: 1000 connections opened and held: %.1f -> %.1f MiB, %.1f KiB each; %d of "
      "1000 served again\n",
      before / 1024.0, after / 1024.0, double(after - before) / 1000, served);
}

void partial(const Settings& settings) {
  bench::ServerProcess server(settings.server, settings.database, {});
  const long before = server.residentKiB();
  // Starts at the baseline, so the peak cannot come out below it.
  long peak = before;
  // 999 lines of 4 MiB make 3996 MiB if the server took them all. The callback samples the
  // server's memory while the bytes go out, since a reading taken afterwards could miss the peak.
  // The 256 MiB in the printed line is plain text: no option here sets it.
  const hoxtest::PartialLines sent = hoxtest::sendPartialLines(
      server.port(), 999, 4 * 1024 * 1024, [&] { peak = std::max(peak, server.residentKiB()); },
      60000);
  std::string reply;
  bench::LineSocket client(server.port());
  // A new client has to be answered twice to count as served; after a failed open the second
  // request is not sent.
  const bool served = client.exchange(kOpen, reply) && client.exchange(kGet, reply);
  std::printf(
      "partial: 999 connections x 4 MiB of a line never ended, budget 256 MiB: "
      "%.1f MiB before, %.1f MiB at most; %d closed by the server, %.0f MiB taken in "
      "all; a new client %s\n",
      before / 1024.0, peak / 1024.0, sent.closedByServer, double(sent.bytesSent) / (1024 * 1024),
      served ? "served" : "NOT served");
}

// Sends `requests` on a fresh socket, ends the client's side, and counts reply lines.
int halfClosedSession(uint16_t port, const std::string& requests) {
  const int fd = hoxtest::connectLoopback(port);
  // A failed connection counts as no replies, so the session is not complete.
  if (fd < 0) return 0;
  ::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  // Bounds each recv, not the whole session: after 10 s without data it returns -1 and the loop
  // ends.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  int lines = 0;
  char buffer[65536];
  // The loop also ends at 0, when the server has closed its side. Counting newlines, not reads,
  // gives the right number when a reply is split over two reads or several arrive in one.
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
    lines += int(std::count(buffer, buffer + n, '\n'));
  ::close(fd);
  return lines;
}

void halfClose(const Settings& settings) {
  bench::ServerProcess server(settings.server, settings.database, {});
  // One open and six GetEmpresa requests, hence the 7 replies a complete session must have.
  std::string requests = kOpen;
  for (int i = 0; i < 6; ++i) requests += kGet;
  int complete = 0;
  // The comparison adds 1 for a session with exactly 7 reply lines and 0 for the others.
  for (int i = 0; i < 50; ++i) complete += halfClosedSession(server.port(), requests) == 7;
  std::printf("half-close: %d of 50 sessions got all 7 replies after ending their side\n",
              complete);
}

void dribble(const Settings& settings) {
  // At one byte every 500 ms, about four bytes go out within the 2 s limit, far from a whole line.
  bench::ServerProcess server(settings.server, settings.database, {"--frame-timeout", "2"});
  bench::LineSocket client(server.port());
  std::string reply;
  client.exchange(kOpen, reply);
  QElapsedTimer timer;
  timer.start();
  size_t sent = 0;
  // Stops short of the newline, so the line is never completed. The request has 62 bytes before
  // it, 31 s at this pace, so the 20 s bound is reached first unless a send fails. A failed send
  // is how the loop learns that the server closed, so the time is only as fine as the 500 ms step.
  while (sent + 1 < kGet.size() && timer.elapsed() < 20000 && client.send(kGet.substr(sent, 1))) {
    ++sent;
    QThread::msleep(500);
  }
  std::printf(
      "dribble: a byte every 500 ms, frame timeout 2 s: closed after %.1f s and %zu "
      "bytes\n",
      timer.elapsed() / 1000.0, sent);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption serverOption("server", "The hox-appserver program.", "PATH");
  const QCommandLineOption dbOption("db", "Database location (default: a temporary SQLite file).",
                                    "LOCATION");
  const QCommandLineOption samplesOption("samples", "New clients timed under the flood.", "N",
                                         "500");
  parser.addOptions({serverOption, dbOption, samplesOption});
  parser.process(app);

  Settings settings;
  settings.server = parser.isSet(serverOption)
                        ? parser.value(serverOption)
                        : QCoreApplication::applicationDirPath() + "/hox-appserver";
  if (!QFileInfo(settings.server).isExecutable()) {
    std::fprintf(stderr, "hox-appserver-faults: no server program at %s\n",
                 qPrintable(settings.server));
    return 1;
  }
  QTemporaryDir dir;
  // One location serves all five parts: each starts its own server process, but on the same
  // database. The temporary folder lives until main returns, after the last part.
  settings.database = parser.isSet(dbOption) ? parser.value(dbOption) : dir.filePath("faults.db");
  bool ok = false;
  settings.samples = parser.value(samplesOption).toInt(&ok);
  if (!ok || settings.samples < 10 || settings.samples > 100000) {
    std::fprintf(stderr, "hox-appserver-faults: --samples expects 10 to 100000\n");
    return 1;
  }
  // Has to come before the first part, for the reason given at the function.
  raiseOpenFileLimit();
  std::printf("hox-appserver-faults on %d hardware threads, database %s\n",
              QThread::idealThreadCount(), qPrintable(settings.database));
  // The parts run one after another, and an exception in one skips those that follow.
  try {
    flood(settings);
    idle(settings);
    partial(settings);
    halfClose(settings);
    dribble(settings);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hox-appserver-faults: %s\n", error.what());
    return 1;
  }
  return 0;
}
