// hox-appserver-load: the application server under load next to the floor it cannot beat,
// measured in the same run. For each engine (SQLite, PostgreSQL) it starts the real
// hox-appserver program as a child process and runs each method on its own (get =
// GetEmpresa, set = SetParamEmpresa, a mix of both, history = GetHistorico's newest page of
// more than a page of history) with 1, 16 and 64 clients, each client on a connection and a
// company of its own, one call at a time. Next to each figure, in runs that alternate with the
// server's:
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
// `connections N` measures instead what idle connections cost: a normal client's GetEmpresa
// alone, then N connections that open and stay idle, the server's memory per idle connection,
// the normal client again beside them, and how many still answer; the floor is a bare epoll
// holder (this program started again as a process of its own) measured the same way.
//
//   hox-appserver-load [connections N] [--clients 1,16,64] [--seconds 2] [--repeat 3]
//                      [--engines sqlite,postgres] [--methods get,set,mix,history]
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
#include <QTemporaryFile>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "hox00400/shared/ParametroGestaoRemote.h"
#include "load/BareReplyServer.h"
#include "load/EpollHolder.h"
#include "load/FloorDatabase.h"
#include "load/LoadRun.h"
#include "load/Report.h"
#include "load/ServerCalls.h"
#include "load/ServerProcess.h"
#include "load/TlsContext.h"
#include "load/Workload.h"
#include "support/ThrowawayPostgres.h"
#include "wire/Rpc.h"

namespace {

using namespace bench;

struct Settings {
  QList<int> clients;
  double seconds = 2;
  int repeat = 3;
  QStringList engines;
  QList<Method> methods;
  int idleConnections = 1000;
  int connections = 0;  // the connections mode: idle connections to hold; 0: the methods
  QString server;
  QStringList serverArguments;
  bool tls = false;
  bool login = false;
};

const char kLoadUser[] = "load";
const char kLoadPassword[] = "load password for this run";
const char kHolderOption[] = "--bare-holder";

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

// Lets the child processes and this one hold `files` open files each: the soft limit up to
// the hard one, and the hard one higher where this process may raise it.
void raiseOpenFileLimit(rlim_t files) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  if (limit.rlim_max < files) {
    rlimit raised{files, files};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) return;
  }
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

// The real server over one engine's database, with the load companies (and their history)
// set up and each client's calls prepared.
struct EngineServer {
  EngineServer(const Settings& settings, EngineDatabase& database, int clients) {
    QStringList serverArguments = settings.serverArguments;
    if (settings.tls) {
      makeCertificates(certificates.path());
      serverArguments << "--tls-cert" << certificates.filePath("server.pem") << "--tls-key"
                      << certificates.filePath("server.key");
      tls = std::make_unique<TlsContext>(certificates.filePath("ca.pem").toStdString());
    }
    if (settings.login) {
      runQuietly(
          settings.server,
          {"--db", database.serverLocation, "user", "add", kLoadUser, "--grant", "*:alterar"},
          QByteArray(kLoadPassword) + "\n");
      serverArguments << "--require-login";
      link.login =
          wire::rpc::encodeRequest(0, wire::rpc::kLoginMethod, QJsonArray{kLoadUser, kLoadPassword})
              .toStdString();
    }
    process =
        std::make_unique<ServerProcess>(settings.server, database.serverLocation, serverArguments);
    link.port = process->port();
    link.tls = tls.get();
    for (int client = 0; client < clients; ++client)
      database.floor->execute(createLoadCompanySql(client));
    database.floor->execute(resetLoadCompaniesSql());
    database.floor->detectHistory();
    if (database.floor->writesHistory())
      for (int client = 0; client < clients; ++client)
        database.floor->execute(createLoadHistorySql(client));
    for (int client = 0; client < clients; ++client)
      calls.push_back(prepareClientCalls(link, client));
  }

  QTemporaryDir certificates;
  std::unique_ptr<TlsContext> tls;
  ServerLink link;
  std::unique_ptr<ServerProcess> process;
  std::vector<ClientCalls> calls;
};

void printServer(EngineDatabase& database, const ServerProcess& server) {
  std::printf("database: %s\n", database.description.c_str());
  std::printf(
      "server:   the real hox-appserver program, a child process (pid %lld):\n          %s\n",
      server.pid(), qPrintable(server.commandLine()));
}

// The bare loopback server's replies by the size of the request, which differs between the
// calls; throws when two calls with different replies have the same size.
std::map<size_t, std::string> repliesBySize(const ClientCalls& calls) {
  std::map<size_t, std::string> replies;
  for (const auto& [request, reply] :
       {std::pair{&calls.get, &calls.getReply}, std::pair{&calls.raise, &calls.saveReply},
        std::pair{&calls.lower, &calls.saveReply},
        std::pair{&calls.history, &calls.historyReply}}) {
    const auto [at, added] = replies.emplace(request->size(), *reply);
    if (!added && at->second != *reply)
      throw std::runtime_error("two calls of one size: the bare loopback cannot tell them apart");
  }
  return replies;
}

// One run of each thing measured in turn, `repeat` times, and the median of each; the
// server's CPU time per call over its runs goes into its figures.
std::vector<RunFigures> alternate(const Settings& settings, FloorDatabase* floor,
                                  const ServerProcess& server, int clients,
                                  const std::vector<SessionFactory>& factories) {
  std::vector<std::vector<RunFigures>> runs(factories.size());
  double cpuSeconds = 0;
  long serverCalls = 0;
  for (int i = 0; i < settings.repeat; ++i)
    for (size_t which = 0; which < factories.size(); ++which) {
      if (floor) floor->execute(resetLoadCompaniesSql());
      const double cpuBefore = server.cpuSeconds();
      runs[which].push_back(runClients(clients, settings.seconds, factories[which]));
      if (which == 0) {
        cpuSeconds += server.cpuSeconds() - cpuBefore;
        serverCalls += runs[which].back().calls + runs[which].back().warmUpCalls;
      }
    }
  std::vector<RunFigures> medians;
  for (std::vector<RunFigures>& figures : runs) medians.push_back(medianOf(std::move(figures)));
  medians[0].serverCpuUsPerCall = cpuSeconds * 1e6 / double(std::max(1L, serverCalls));
  return medians;
}

void runMethods(const Settings& settings, const std::string& engine, EngineDatabase& database,
                Report& report) {
  const int maxClients = *std::max_element(settings.clients.begin(), settings.clients.end());
  EngineServer server(settings, database, maxClients);
  const std::vector<ClientCalls>& calls = server.calls;
  BareReplyServer bare(repliesBySize(calls[0]));

  std::printf("\n== %s ==\n", engine.c_str());
  printServer(database, *server.process);
  std::printf(
      "floor:    %s; one connection per client, statements prepared once; a save is"
      " the update that compares the loaded values%s in one transaction\n",
      database.floor->description().c_str(),
      database.floor->writesHistory() ? " and its history row" : "");
  std::printf(
      "loopback: bare TCP server on plain sockets in this process, one thread per"
      " connection, canned replies of the real sizes (GetEmpresa %zu bytes in, %zu out;"
      " SetParamEmpresa %zu in, %zu out; GetHistorico %zu in, %zu out)\n",
      calls[0].get.size(), calls[0].getReply.size(), calls[0].raise.size(),
      calls[0].saveReply.size(), calls[0].history.size(), calls[0].historyReply.size());
  std::printf(
      "history:  each company has %d rows of history before the run; a page is the newest %d\n",
      kLoadHistoryRows, hox00400::remote::kHistoryPageSize);
  std::printf(
      "each figure the median of %d runs of %.1f s, server, database and loopback runs"
      " in turn; %s\n",
      settings.repeat, settings.seconds, mixDescription());
  std::printf(
      "cpu us = the server process's CPU time (user + system) per call; added p50 us ="
      " server p50 - bare statement p50 - bare loopback p50\n");
  report.printHeader();
  for (const Method method : settings.methods)
    for (const int clients : settings.clients) {
      const std::vector<RunFigures> figures =
          alternate(settings, database.floor.get(), *server.process, clients,
                    {[&](int client) { return serverSession(server.link, calls[client], method); },
                     [&](int client) { return database.floor->session(client, method); },
                     [&](int client) { return bareSession(bare.port(), calls[client], method); }});
      report.add(engine, method, clients, Measured::Server, figures[0]);
      report.add(engine, method, clients, Measured::Database, figures[1]);
      report.add(engine, method, clients, Measured::Loopback, figures[2]);
      report.printRow(engine, method, clients);
    }

  if (settings.idleConnections > 0) {
    const long before = server.process->residentKiB();
    IdleConnections idle(server.link, calls[0], settings.idleConnections);
    const long during = server.process->residentKiB();
    report.addIdle(engine, idle.opened(), idle.answering(),
                   double(during - before) / std::max(1, idle.opened()));
  }
}

// Sessions made now and handed out one per run, so that they are connected before the idle
// connections take whatever room the server has.
class ReadySessions {
 public:
  ReadySessions(int count, const SessionFactory& make) {
    for (int i = 0; i < count; ++i) sessions_.push_back(make(0));
  }
  SessionFactory factory() {
    return [this](int) {
      if (sessions_.empty()) throw std::runtime_error("no session left");
      std::unique_ptr<LoadSession> session = std::move(sessions_.back());
      sessions_.pop_back();
      return session;
    };
  }

 private:
  std::vector<std::unique_ptr<LoadSession>> sessions_;
};

void runConnections(const Settings& settings, const std::string& engine, EngineDatabase& database,
                    Report& report) {
  EngineServer server(settings, database, 1);
  const ClientCalls& calls = server.calls[0];
  QTemporaryFile replyFile;
  if (!replyFile.open() ||
      replyFile.write(calls.getReply.data(), qint64(calls.getReply.size())) < 0 ||
      !replyFile.flush())
    throw std::runtime_error("cannot write the bare holder's reply");
  ServerProcess holder(QCoreApplication::applicationFilePath(),
                       {QString::fromLatin1(kHolderOption), replyFile.fileName()});
  const ServerLink holderLink{holder.port(), nullptr, {}};

  std::printf("\n== %s: %d idle connections ==\n", engine.c_str(), settings.connections);
  printServer(database, *server.process);
  std::printf(
      "floor:    a bare epoll holder, one thread, a process of its own (pid %lld): it holds"
      " every connection and answers each line with the GetEmpresa reply's %zu bytes\n",
      holder.pid(), calls.getReply.size());
  std::printf(
      "normal client: one connection calling GetEmpresa %s, the median of %d runs of %.1f s;"
      " alone, server and holder runs in turn; beside the idle connections, the server's"
      " first, then the holder's (this process cannot hold both sets at once); each idle"
      " connection %s\n",
      settings.tls ? "over TLS" : "plain", settings.repeat, settings.seconds,
      settings.login ? "logged in and opened" : "opened");
  const SessionFactory toServer = [&](int) {
    return serverSession(server.link, calls, Method::Get);
  };
  const SessionFactory toHolder = [&](int) {
    return bareSession(holder.port(), calls, Method::Get);
  };

  ConnectionFigures figures;
  figures.asked = settings.connections;
  std::vector<RunFigures> alone =
      alternate(settings, nullptr, *server.process, 1, {toServer, toHolder});
  figures.server.alone = alone[0];
  figures.holder.alone = alone[1];

  // One side at a time: the idle connections of both would need twice the open files.
  const auto besideIdle = [&](const ServerProcess& process, const ServerLink& link,
                              const SessionFactory& factory, ConnectionFigures::Side& side) {
    ReadySessions ready(settings.repeat, factory);
    const long before = process.residentKiB();
    IdleConnections idle(link, calls, settings.connections);
    side.opened = idle.opened();
    side.kibPerConnection = double(process.residentKiB() - before) / std::max(1, side.opened);
    side.besideIdle = alternate(settings, nullptr, *server.process, 1, {ready.factory()})[0];
    side.answering = idle.answering();
  };
  besideIdle(*server.process, server.link, toServer, figures.server);
  besideIdle(holder, holderLink, toHolder, figures.holder);
  report.addConnections(engine, figures);
}

// Prints the message and returns the exit code, so that main can write "return fail(...)". Bad
// options and failed runs both end with 2.
int fail(const QString& message) {
  std::fprintf(stderr, "hox-appserver-load: %s\n", qPrintable(message));
  return 2;
}

// The bare epoll holder's process: `--bare-holder REPLY_FILE`.
int runHolder(const char* replyFile) {
  std::ifstream file(replyFile, std::ios::binary);
  const std::string reply((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (reply.empty()) return fail(QStringLiteral("no reply in %1").arg(replyFile));
  return runEpollHolder(reply);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], kHolderOption) == 0) return runHolder(argv[2]);
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addPositionalArgument(
      "connections", "Instead of the methods: what N idle connections cost (1 to 20000).",
      "[connections N]");
  const QCommandLineOption clientsOption("clients", "Client counts, comma-separated.", "LIST",
                                         "1,16,64");
  const QCommandLineOption secondsOption("seconds", "Seconds per run (0.2 to 60).", "S", "2");
  const QCommandLineOption repeatOption("repeat", "Runs per figure; the median is shown.", "N",
                                        "3");
  const QCommandLineOption enginesOption("engines", "sqlite, postgres or both.", "LIST",
                                         "sqlite,postgres");
  const QCommandLineOption methodsOption("methods", "get, set, mix, history.", "LIST",
                                         "get,set,mix,history");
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
  const QStringList mode = parser.positionalArguments();
  if (!mode.isEmpty()) {
    bool ok = false;
    settings.connections = mode.size() == 2 && mode[0] == "connections" ? mode[1].toInt(&ok) : 0;
    if (!ok || settings.connections < 1 || settings.connections > 20000)
      return fail("the mode is \"connections N\" with N from 1 to 20000");
  }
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
  settings.engines = parser.value(enginesOption).split(',');
  for (const QString& engine : settings.engines)
    if (engine != "sqlite" && engine != "postgres")
      return fail("--engines expects sqlite and/or postgres");
  const std::map<QString, Method> methods = {{"get", Method::Get},
                                             {"set", Method::Set},
                                             {"mix", Method::Mix},
                                             {"history", Method::History}};
  for (const QString& name : parser.value(methodsOption).split(',')) {
    const auto found = methods.find(name);
    if (found == methods.end()) return fail("--methods expects get, set, mix and/or history");
    settings.methods << found->second;
  }
  settings.server = parser.isSet(serverOption)
                        ? parser.value(serverOption)
                        : QCoreApplication::applicationDirPath() + "/hox-appserver";
  if (!QFileInfo(settings.server).isExecutable())
    return fail("no server program at " + settings.server + " (see --server)");
  settings.serverArguments = parser.values(serverArgOption);
  settings.tls = parser.isSet(tlsOption);
  settings.login = parser.isSet(loginOption);

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> tsv(nullptr, std::fclose);
  if (parser.isSet(tsvOption)) {
    tsv.reset(std::fopen(qPrintable(parser.value(tsvOption)), "w"));
    if (!tsv) return fail("cannot write " + parser.value(tsvOption));
    std::fprintf(tsv.get(),
                 "engine\tmethod\tclients\tmeasured\tcalls_s\tp50_ms\tp99_ms\tp999_ms\tfailures"
                 "\tserver_cpu_us_per_call\n");
  }
  raiseOpenFileLimit(rlim_t(std::max(settings.connections, settings.idleConnections)) + 4096);
  std::printf(
      "hox-appserver-load on %d hardware threads; this process runs the clients and the"
      " floors, so they share the machine with the server\n",
      QThread::idealThreadCount());
  Report report(tsv.get(), settings.tls);
  try {
    for (const QString& engine : settings.engines) {
      EngineDatabase database;
      QTemporaryDir sqliteDir;
      std::unique_ptr<ThrowawayPostgres> postgres;
      if (engine == "sqlite") {
        database.serverLocation = sqliteDir.filePath("load.db");
        database.description = "SQLite file " + database.serverLocation.toStdString();
        database.floor = openSqliteFloor(database.serverLocation.toStdString());
      } else {
        postgres = std::make_unique<ThrowawayPostgres>(
            QStringList{"fsync=on", "synchronous_commit=on", "max_connections=400"});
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
      if (settings.connections > 0)
        runConnections(settings, engine.toStdString(), database, report);
      else
        runMethods(settings, engine.toStdString(), database, report);
    }
  } catch (const std::exception& error) {
    return fail(QString::fromUtf8(error.what()));
  }
  report.printTargets();
  return 0;
}
