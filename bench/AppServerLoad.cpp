// hox-appserver-load: the application server under load next to the floor it cannot beat,
// measured in the same run. For each engine (SQLite, PostgreSQL) it starts the real
// hox-appserver program as a child process and runs each method on its own (get =
// GetEmpresa, set = SetParamEmpresa, and a mix) with 1, 16 and 64 clients, each client on a
// connection and a company of its own, one call at a time. Next to each figure:
//   - the same statements as bare prepared statements straight on the database through its
//     own client library (sqlite3, libpq), one connection per client;
//   - a bare loopback round trip on plain sockets with a request and a reply of the real
//     sizes.
// PostgreSQL runs in a throwaway cluster of its own with fsync on. Figures only; nothing is
// asserted. With --tsv the figures also go to a file for bench/plot-performance. With --tls
// the server speaks TLS with a certificate made for the run (openssl), and the clients
// check it; with --login each client logs in before it opens (the user is added for the run).
// The floors stay plain: they are what no server can beat.
//
//   hox-appserver-load [--clients 1,16,64] [--seconds 2] [--repeat 3]
//                      [--engines sqlite,postgres] [--methods get,set,mix]
//                      [--idle-connections 1000] [--server PATH] [--server-arg ARG]...
//                      [--tls] [--login] [--tsv FILE]

#include <sys/resource.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "load/BareReplyServer.h"
#include "load/FloorDatabase.h"
#include "load/LoadRun.h"
#include "load/Report.h"
#include "load/ServerCalls.h"
#include "load/ServerProcess.h"
#include "support/ThrowawayPostgres.h"
#include "load/TlsContext.h"
#include "load/Workload.h"
#include "wire/Rpc.h"

namespace {

using namespace bench;

// Filled and checked by main before any engine starts. The client list is never empty there,
// because an empty entry is refused as a count.
struct Settings {
  QList<int> clients;
  double seconds = 2;
  int repeat = 3;
  QStringList engines;
  QList<Method> methods;
  int idleConnections = 1000;
  QString server;
  QStringList serverArguments;
  bool tls = false;
  bool login = false;
};

// The same pair is used twice in runEngine: to add the user and to build the login request.
const char kLoadUser[] = "load";
const char kLoadPassword[] = "load password for this run";

// Runs a program to its end and shows nothing unless it fails; the exception then carries the
// command line and the program's error output. A program that cannot start, takes longer than 60 s
// or exits with another code than 0 counts as failed.
void runQuietly(const QString& program, const QStringList& arguments, const QByteArray& input,
                const QString& folder = {}) {
  QProcess process;
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  process.start(program, arguments);
  process.write(input);
  // Closes the program's input once the data is written, so a program that reads to the end of its
  // input does not wait for more.
  process.closeWriteChannel();
  if (!process.waitForFinished(60000) || process.exitCode() != 0)
    throw std::runtime_error((program + " " + arguments.join(' ') + ": " +
                              QString::fromUtf8(process.readAllStandardError()))
                                 .toStdString());
}

// An authority and a certificate it signed for "localhost", in `folder`.
void makeCertificates(const QString& folder) {
  // The authority signs itself; its key and certificate are needed by the third command. With
  // -nodes the keys are stored without a passphrase, so openssl does not stop to ask for one. One
  // day of validity is enough for files made for a single run.
  runQuietly(
      "openssl",
      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=Load authority",
       "-addext", "basicConstraints=critical,CA:TRUE", "-keyout", "ca.key", "-out", "ca.pem"},
      {}, folder);
  // Makes the server's key and a signing request only; the certificate comes from the last
  // command.
  runQuietly("openssl",
             {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout",
              "server.key", "-out", "server.csr"},
             {}, folder);
  // Clients match the host name against subjectAltName, and the signing command takes its
  // extensions from here, as the request carries none.
  QFile extensions(folder + "/server.ext");
  if (!extensions.open(QIODevice::WriteOnly) ||
      extensions.write("subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n") < 0)
    throw std::runtime_error("cannot write the certificate's extensions");
  // Flushes the text to disk before openssl, another process, reads it.
  extensions.close();
  runQuietly("openssl",
             {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
              "-CAcreateserial", "-days", "1", "-extfile", "server.ext", "-out", "server.pem"},
             {}, folder);
}

// The database of one engine: where the server finds it and the floor over it.
struct EngineDatabase {
  // Filled by main for one engine and used by runEngine. The server and the floor must point at
  // the same database, since the floor runs on the tables that the server creates.
  QString serverLocation;
  std::unique_ptr<FloorDatabase> floor;
  std::string description;
};

// Lets the child server and this process hold the idle connections.
void raiseOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// Runs one combination settings.repeat times and returns the median. The server, the bare
// statements and the loopback all pass through here, so they get the same client count, duration
// and repeats.
RunFigures measure(const Settings& settings, FloorDatabase& floor, int clients,
                   const SessionFactory& factory) {
  std::vector<RunFigures> runs;
  for (int i = 0; i < settings.repeat; ++i) {
    // Puts the companies back before each run, so that no run starts from what the one before it
    // saved.
    floor.execute(resetLoadCompaniesSql());
    runs.push_back(runClients(clients, settings.seconds, factory));
  }
  return medianOf(runs);
}

void runEngine(const Settings& settings, const std::string& engine, EngineDatabase& database,
               Report& report) {
  // Companies and requests are made once for the largest count: with 1, 16 and 64 clients there
  // are 64, and the smaller runs use the first ones.
  const int maxClients = *std::max_element(settings.clients.begin(), settings.clients.end());
  // A copy, because the TLS and login arguments below belong to this engine's server only.
  QStringList serverArguments = settings.serverArguments;
  // Declared before the server, so the folder with the key and certificates is removed only after
  // the server object is gone. Without --tls it stays empty.
  QTemporaryDir certificates;
  std::unique_ptr<TlsContext> tls;
  if (settings.tls) {
    makeCertificates(certificates.path());
    serverArguments << "--tls-cert" << certificates.filePath("server.pem") << "--tls-key"
                    << certificates.filePath("server.key");
    tls = std::make_unique<TlsContext>(certificates.filePath("ca.pem").toStdString());
  }
  ServerLink link;
  if (settings.login) {
    // Adds the user with a separate run of the server program, before the real server starts. The
    // grant covers every company ("*") with the right "alterar", which the saves need. The
    // password goes through standard input and so stays out of the command line.
    runQuietly(settings.server,
               {"--db", database.serverLocation, "user", "add", kLoadUser, "--grant", "*:alterar"},
               QByteArray(kLoadPassword) + "\n");
    serverArguments << "--require-login";
    // Encoded once; all clients send the same login request.
    link.login =
        wire::rpc::encodeRequest(0, wire::rpc::kLoginMethod, QJsonArray{kLoadUser, kLoadPassword})
            .toStdString();
  }
  ServerProcess server(settings.server, database.serverLocation, serverArguments);
  link.port = server.port();
  // A borrowed pointer, null without --tls. The unique_ptr above keeps the context alive for the
  // whole function.
  link.tls = tls.get();
  // Comes after the server's start, because the server creates the tables when it starts.
  for (int client = 0; client < maxClients; ++client)
    database.floor->execute(createLoadCompanySql(client));
  database.floor->execute(resetLoadCompaniesSql());
  database.floor->detectHistory();
  std::vector<ClientCalls> calls;
  // The entry at index n belongs to client n; the session factories below look it up by that
  // number.
  for (int client = 0; client < maxClients; ++client)
    calls.push_back(prepareClientCalls(link, client));
  // Pairs of a request size and the reply to send back. Raising and lowering a value are both
  // saves, so they share one reply. The first client's messages stand for those of all clients.
  BareReplyServer bare({{calls[0].get.size(), calls[0].getReply},
                        {calls[0].raise.size(), calls[0].saveReply},
                        {calls[0].lower.size(), calls[0].saveReply}});

  std::printf("\n== %s ==\n", engine.c_str());
  std::printf("database: %s\n", database.description.c_str());
  std::printf(
      "server:   the real hox-appserver program, a child process (pid %lld):\n          %s\n",
      server.pid(), qPrintable(server.commandLine()));
  std::printf(
      "floor:    %s; one connection per client, statements prepared once; a save is"
      " the update that compares the loaded values%s in one transaction\n",
      database.floor->description().c_str(),
      database.floor->writesHistory() ? " and its history row" : "");
  std::printf(
      "loopback: bare TCP server on plain sockets in this process, one thread per"
      " connection, canned replies of the real sizes (GetEmpresa %zu bytes in, %zu out;"
      " SetParamEmpresa %zu in, %zu out)\n",
      calls[0].get.size(), calls[0].getReply.size(), calls[0].raise.size(),
      calls[0].saveReply.size());
  // From here on the header tells the reader how the figures are made; a change to the measuring
  // below has to be matched in these texts.
  std::printf("each figure the median of %d runs of %.1f s; %s\n", settings.repeat,
              settings.seconds, mixDescription());
  // By this formula a server p50 of 900 us, with 600 us for the bare statement and 50 us for the
  // loopback, gives an added p50 of 250 us.
  std::printf(
      "cpu us = the server process's CPU time (user + system) per call; added p50 us ="
      " server p50 - bare statement p50 - bare loopback p50\n");
  report.printHeader();
  // With the default options this makes 9 rows per engine. Each row takes 3 measurements of 3 runs
  // of 2 s, 18 s in all, so an engine needs about 162 s of timed runs.
  for (const Method method : settings.methods)
    for (const int clients : settings.clients) {
      // Read just before the runs through the server, so that CPU time spent on start-up or on
      // earlier rows is left out.
      const double cpuBefore = server.cpuSeconds();
      RunFigures viaServer = measure(settings, *database.floor, clients, [&](int client) {
        return serverSession(link, calls[client], method);
      });
      // The CPU time includes the warm-up, so the warm-up calls are in the divisor too. One CPU
      // second over 20000 calls gives 50 us. The lower bound of 1 avoids a division by zero when
      // no call was completed.
      viaServer.serverCpuUsPerCall = (server.cpuSeconds() - cpuBefore) * 1e6 /
                                     double(std::max(1L, viaServer.calls + viaServer.warmUpCalls));
      report.add(engine, method, clients, Measured::Server, viaServer);
      // Runs after the server's figure, not beside it, so the two do not compete for the database.
      report.add(engine, method, clients, Measured::Database,
                 measure(settings, *database.floor, clients,
                         [&](int client) { return database.floor->session(client, method); }));
      // The loopback touches no database; it goes through measure() only to be run and summarised
      // like the others.
      report.add(engine, method, clients, Measured::Loopback,
                 measure(settings, *database.floor, clients, [&](int client) {
                   return bareSession(bare.port(), calls[client], method);
                 }));
      // Printed last, because the added p50 needs all three figures of the row.
      report.printRow(engine, method, clients);
    }

  // Comes after the timed rows, so the idle connections do not weigh on them.
  if (settings.idleConnections > 0) {
    const long before = server.residentKiB();
    long during = before;
    int opened = 0;
    // The callback reads the server's memory and notes the count that goes with it. The rise is
    // divided by that count: 20000 KiB over 1000 connections is 20 KiB each. The bound of 1 covers
    // the case where none was opened.
    const int held = holdIdleConnections(link, calls[0], settings.idleConnections, [&](int count) {
      during = server.residentKiB();
      opened = count;
    });
    report.addIdle(engine, opened, held, double(during - before) / std::max(1, opened));
  }
}

// Prints the message and returns the exit code, so that main can write "return fail(...)". Bad
// options and failed runs both end with 2.
int fail(const QString& message) {
  std::fprintf(stderr, "hox-appserver-load: %s\n", qPrintable(message));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption clientsOption("clients", "Client counts, comma-separated.", "LIST",
                                         "1,16,64");
  const QCommandLineOption secondsOption("seconds", "Seconds per run (0.2 to 60).", "S", "2");
  const QCommandLineOption repeatOption("repeat", "Runs per figure; the median is shown.", "N",
                                        "3");
  const QCommandLineOption enginesOption("engines", "sqlite, postgres or both.", "LIST",
                                         "sqlite,postgres");
  const QCommandLineOption methodsOption("methods", "get, set, mix.", "LIST", "get,set,mix");
  const QCommandLineOption idleOption("idle-connections",
                                      "Idle connections held at the end (0: none).", "N", "1000");
  const QCommandLineOption serverOption("server", "The hox-appserver program.", "PATH");
  const QCommandLineOption serverArgOption("server-arg", "An argument for the server.", "ARG");
  const QCommandLineOption tsvOption("tsv", "Also write the figures to FILE.", "FILE");
  const QCommandLineOption tlsOption("tls", "The server speaks TLS; the clients check it.");
  const QCommandLineOption loginOption("login", "The server requires a login; clients log in.");
  parser.addOptions({clientsOption, secondsOption, repeatOption, enginesOption, methodsOption,
                     idleOption, serverOption, serverArgOption, tsvOption, tlsOption, loginOption});
  parser.process(app);

  Settings settings;
  // split() keeps empty parts, so "1,,16" is refused: an empty part is not a number.
  for (const QString& part : parser.value(clientsOption).split(',')) {
    bool ok = false;
    const int count = part.toInt(&ok);
    if (!ok || count < 1 || count > kMaxClients)
      return fail(QStringLiteral("--clients expects counts from 1 to %1").arg(kMaxClients));
    settings.clients << count;
  }
  bool ok = false;
  settings.seconds = parser.value(secondsOption).toDouble(&ok);
  if (!ok || settings.seconds < 0.2 || settings.seconds > 60)
    return fail("--seconds expects 0.2 to 60");
  settings.repeat = parser.value(repeatOption).toInt(&ok);
  if (!ok || settings.repeat < 1 || settings.repeat > 9) return fail("--repeat expects 1 to 9");
  settings.idleConnections = parser.value(idleOption).toInt(&ok);
  if (!ok || settings.idleConnections < 0 || settings.idleConnections > 10000)
    return fail("--idle-connections expects 0 to 10000");
  // The engines run in the order given here, and so do the methods and client counts in their own
  // lists.
  settings.engines = parser.value(enginesOption).split(',');
  for (const QString& engine : settings.engines)
    if (engine != "sqlite" && engine != "postgres")
      return fail("--engines expects sqlite and/or postgres");
  const std::map<QString, Method> methods = {
      {"get", Method::Get}, {"set", Method::Set}, {"mix", Method::Mix}};
  for (const QString& name : parser.value(methodsOption).split(',')) {
    const auto found = methods.find(name);
    if (found == methods.end()) return fail("--methods expects get, set and/or mix");
    settings.methods << found->second;
  }
  // Without --server, the program is expected in the same folder as this one.
  settings.server = parser.isSet(serverOption)
                        ? parser.value(serverOption)
                        : QCoreApplication::applicationDirPath() + "/hox-appserver";
  if (!QFileInfo(settings.server).isExecutable())
    return fail("no server program at " + settings.server + " (see --server)");
  // These come first on the server's command line; the TLS and login arguments are added after
  // them.
  settings.serverArguments = parser.values(serverArgOption);
  settings.tls = parser.isSet(tlsOption);
  settings.login = parser.isSet(loginOption);

  // Declared before the report, which holds the bare pointer, so the file is closed only after the
  // report is gone.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> tsv(nullptr, std::fclose);
  if (parser.isSet(tsvOption)) {
    // Opened before any measuring, so a path that cannot be written fails at once and not after
    // minutes of runs.
    tsv.reset(std::fopen(qPrintable(parser.value(tsvOption)), "w"));
    if (!tsv) return fail("cannot write " + parser.value(tsvOption));
    std::fprintf(tsv.get(),
                 "engine\tmethod\tclients\tmeasured\tcalls_s\tp50_ms\tp99_ms\tp999_ms\tfailures"
                 "\tserver_cpu_us_per_call\n");
  }
  // Has to come before the first server starts, because a child process takes over the limits in
  // force at that time.
  raiseOpenFileLimit();
  std::printf(
      "hox-appserver-load on %d hardware threads; this process runs the clients and the"
      " floors, so they share the machine with the server\n",
      QThread::idealThreadCount());
  Report report(tsv.get());
  // An exception from one engine ends the run: the engines after it are not measured, and the
  // closing targets are not printed.
  try {
    for (const QString& engine : settings.engines) {
      EngineDatabase database;
      // Made anew for each engine and removed at the end of its turn.
      QTemporaryDir sqliteDir;
      std::unique_ptr<ThrowawayPostgres> postgres;
      if (engine == "sqlite") {
        database.serverLocation = sqliteDir.filePath("load.db");
        database.description = "SQLite file " + database.serverLocation.toStdString();
        // The floor opens the same file that the server gets, by its own sqlite3 connections.
        database.floor = openSqliteFloor(database.serverLocation.toStdString());
      } else {
        // Both flush settings are fixed here so that a save waits for the disk. The connection
        // limit has to cover one connection for each floor client as well as those of the server.
        postgres = std::make_unique<ThrowawayPostgres>(QStringList{
            "fsync=on", "synchronous_commit=on", "max_connections=400"});
        if (!postgres->ready())
          throw std::runtime_error("no PostgreSQL cluster: " + postgres->why().toStdString());
        database.serverLocation = postgres->url();
        database.description =
            QStringLiteral("PostgreSQL, own throwaway cluster on 127.0.0.1:%1 in %2")
                .arg(postgres->port())
                .arg(postgres->folder())
                .toStdString() +
            ", fsync=on and synchronous_commit=on: every save is flushed to disk";
        database.floor = openPostgresFloor(postgres->conninfo().toStdString());
      }
      runEngine(settings, engine.toStdString(), database, report);
    }
  } catch (const std::exception& error) {
    return fail(QString::fromUtf8(error.what()));
  }
  report.printTargets();
  return 0;
}
