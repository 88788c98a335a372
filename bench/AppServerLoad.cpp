// hox-appserver-load: N concurrent clients call GetEmpresa and SetParamEmpresa on a server for
// a fixed time; prints calls per second and p50/p99 latency, next to the same figures for the
// database work that each method performs, run directly (the floor under the server).
//
//   hox-appserver-load [--clients 1,16,64] [--seconds 3] [--db LOCATION] [--connect HOST:PORT]
//
// Without --connect it starts a server in this process on 127.0.0.1:0 over --db (default: a
// temporary SQLite file). With --connect it loads a running server on a loopback address;
// --db must then name that server's database. Each client works on a company of its own
// (codes L0, L1, ...), which the generator creates.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "appserver/net/RpcServer.h"
#include "appserver/rdm/ParamEmpresaDelta.h"
#include "appserver/rdm/ParamEmpresaWriter.h"
#include "appserver/rdm/ParametroGestaoQueries.h"
#include "appserver/rdm/RdmParametroGestao.h"
#include "appserver/storage/ConnectionProvider.h"
#include "appserver/storage/DemoData.h"
#include "appserver/storage/Schema.h"
#include "appserver/storage/Sql.h"
#include "appserver/storage/StorageError.h"
#include "wire/Packet.h"
#include "wire/Rpc.h"
#include "wire/ServerResult.h"

namespace {

using namespace appserver;
using Clock = std::chrono::steady_clock;

constexpr int kMinimumColumn = 3;

struct Samples {
  std::vector<double> getMs, setMs;
  int failures = 0;
  void merge(const Samples& other) {
    getMs.insert(getMs.end(), other.getMs.begin(), other.getMs.end());
    setMs.insert(setMs.end(), other.setMs.begin(), other.setMs.end());
    failures += other.failures;
  }
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Companies L0.. (up to 36 per letter: then M0.., N0..) with a parameter record each.
QString loadCompany(int client) {
  static const QString digits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  return QString(QChar(char16_t(u'L' + client / digits.size()))) +
         digits.at(client % digits.size());
}

void prepareCompanies(storage::ConnectionProvider& connections, int count) {
  storage::ThreadConnectionScope scope(connections);
  const QSqlDatabase db = connections.connectionForThisThread();
  storage::migrateSchema(db, connections.dialect());
  storage::fillDemoData(db, connections.dialect());
  for (int i = 0; i < count; ++i) {
    const QString code = loadCompany(i);
    storage::execQuery(db,
                       "INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES (?, ?)"
                       " ON CONFLICT DO NOTHING",
                       {code, QStringLiteral("Empresa de carga %1").arg(code)});
    storage::execQuery(db,
                       "INSERT INTO PARAMEMPRESA (CDEMPRESA, CDTIPOFORN, CDPICTBEM, VRMINDEPBEM,"
                       " IDTPCALCDEPREC, NRDIAAQUIBEM, IDAGRUPCONTATIV, IDUSAPTRBAIX,"
                       " IDAGRUPAITEM) VALUES (?, '001', 'a.999', 1.0, '1', '', 'N', 'N', 'N')"
                       " ON CONFLICT DO NOTHING",
                       {code});
  }
}

QJsonObject changeMinimum(const wire::RecordSet& loaded, wire::Row& current) {
  wire::Row changed = current;
  changed[kMinimumColumn] = changed[kMinimumColumn].toDouble() + 1.0;
  const QJsonObject delta =
      wire::encodeChangeLog({loaded.fields, {{wire::ChangeKind::Modified, current, changed}}});
  current = changed;
  return delta;
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One client over a socket: load its company, then GetEmpresa and SetParamEmpresa in turn.
class SocketClient {
 public:
  SocketClient(const QHostAddress& address, quint16 port) {
    socket_.connectToHost(address, port);
    socket_.waitForConnected(5000);
  }
  std::optional<QJsonValue> call(const QString& method, const QJsonArray& params) {
    socket_.write(wire::rpc::encodeRequest(id_++, method, params));
    while (!buffer_.contains('\n')) {
      if (!socket_.waitForReadyRead(10000)) return std::nullopt;
      buffer_ += socket_.readAll();
    }
    const qsizetype end = buffer_.indexOf('\n');
    const wire::rpc::Reply reply = wire::rpc::decodeReply(buffer_.left(end));
    buffer_.remove(0, end + 1);
    if (reply.isError) return std::nullopt;
    return reply.result;
  }

 private:
  QTcpSocket socket_;
  QByteArray buffer_;
  int id_ = 1;
};

Samples runSocketClient(const QHostAddress& address, quint16 port, int client,
                        Clock::time_point until) {
  Samples samples;
  SocketClient socket(address, port);
  if (!socket.call("open", {rdm::kParametroGestaoServerName})) return {{}, {}, 1};
  const QString code = loadCompany(client);
  while (Clock::now() < until) {
    auto start = Clock::now();
    const std::optional<QJsonValue> got = socket.call("GetEmpresa", {code});
    samples.getMs.push_back(msSince(start));
    if (!got) return ++samples.failures, samples;
    const wire::ServerResult loaded = wire::decodeServerResult(got->toObject());
    const wire::RecordSet set = wire::decodeRecordSet(loaded.packet);
    if (set.rows.isEmpty()) return ++samples.failures, samples;
    wire::Row current = set.rows.first();
    start = Clock::now();
    const std::optional<QJsonValue> saved =
        socket.call("SetParamEmpresa", {changeMinimum(set, current)});
    samples.setMs.push_back(msSince(start));
    if (!saved || !wire::decodeServerResult(saved->toObject()).ok) ++samples.failures;
  }
  return samples;
}

// The same database work without the server: the read of GetEmpresa, and the decode and
// transaction of SetParamEmpresa.
Samples runDirectClient(storage::ConnectionProvider& connections, int client,
                        Clock::time_point until) {
  Samples samples;
  storage::ThreadConnectionScope scope(connections);
  const QSqlDatabase db = connections.connectionForThisThread();
  const QString code = loadCompany(client);
  while (Clock::now() < until) {
    try {
      auto start = Clock::now();
      const wire::RecordSet set = rdm::readParamEmpresa(db, code);
      samples.getMs.push_back(msSince(start));
      if (set.rows.isEmpty()) return ++samples.failures, samples;
      wire::Row current = set.rows.first();
      const QJsonObject delta = changeMinimum(set, current);
      start = Clock::now();
      const bool refused = rdm::applyParamEmpresaChanges(db, connections.dialect(),
                                                         rdm::readParamEmpresaDelta(delta))
                               .has_value();
      samples.setMs.push_back(msSince(start));
      if (refused) ++samples.failures;
    } catch (const storage::StorageError&) {
      ++samples.failures;
    }
  }
  return samples;
}

template <class Run>
Samples runClients(int count, int seconds, Run run) {
  const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
  std::vector<Samples> results(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back([&, i] { results[i] = run(i, until); });
  for (std::thread& thread : threads) thread.join();
  Samples all;
  for (const Samples& samples : results) all.merge(samples);
  return all;
}

void printRow(int clients, const char* method, const std::vector<double>& server,
              const std::vector<double>& direct, int seconds) {
  std::printf("%7d  %-15s %10.0f %8.3f %8.3f   %10.0f %8.3f %8.3f\n", clients, method,
              double(server.size()) / seconds, percentile(server, 0.5), percentile(server, 0.99),
              double(direct.size()) / seconds, percentile(direct, 0.5), percentile(direct, 0.99));
}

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
  const QCommandLineOption secondsOption("seconds", "Seconds per run (1 to 60).", "N", "3");
  const QCommandLineOption dbOption("db", "Database location.", "LOCATION");
  const QCommandLineOption connectOption("connect", "A running server on loopback.", "HOST:PORT");
  parser.addOptions({clientsOption, secondsOption, dbOption, connectOption});
  parser.process(app);

  QList<int> clientCounts;
  for (const QString& part : parser.value(clientsOption).split(',')) {
    bool ok = false;
    const int count = part.toInt(&ok);
    if (!ok || count < 1 || count > 256) return fail("--clients expects counts from 1 to 256");
    clientCounts << count;
  }
  bool ok = false;
  const int seconds = parser.value(secondsOption).toInt(&ok);
  if (!ok || seconds < 1 || seconds > 60) return fail("--seconds expects 1 to 60");
  if (parser.isSet(connectOption) && !parser.isSet(dbOption))
    return fail("--connect needs --db, the database of that server");

  QTemporaryDir dir;
  const QString location =
      parser.isSet(dbOption) ? parser.value(dbOption) : dir.filePath("load.db");
  const int maxClients = *std::max_element(clientCounts.begin(), clientCounts.end());
  try {
    storage::ConnectionProvider connections(storage::DatabaseLocation::parse(location));
    prepareCompanies(connections, maxClients);

    QHostAddress address(QHostAddress::LocalHost);
    quint16 port = 0;
    std::unique_ptr<RpcServer> server;
    if (parser.isSet(connectOption)) {
      const QString target = parser.value(connectOption);
      const qsizetype colon = target.lastIndexOf(':');
      if (colon <= 0 || !address.setAddress(target.left(colon)) || !address.isLoopback())
        return fail("--connect expects a loopback HOST:PORT");
      port = quint16(target.mid(colon + 1).toUInt());
    } else {
      ServerRegistry registry;
      registry.add(rdm::kParametroGestaoServerName, rdm::parametroGestaoFactory(connections));
      RpcServerOptions options;
      options.workerThreads = 4;
      server = std::make_unique<RpcServer>(registry, options,
                                           rdm::parametroGestaoWorkerHooks(connections));
      server->start();
      port = server->serverPort();
    }
    std::printf("database %s, server 127.0.0.1:%u, %d s per run\n",
                qPrintable(connections.location().displayText()), unsigned(port), seconds);
    std::printf("%7s  %-15s %10s %8s %8s   %10s %8s %8s\n", "clients", "method", "server/s",
                "p50 ms", "p99 ms", "direct/s", "p50 ms", "p99 ms");
    for (const int count : clientCounts) {
      const Samples viaServer =
          runClients(count, seconds, [&](int client, Clock::time_point until) {
            return runSocketClient(address, port, client, until);
          });
      const Samples direct = runClients(count, seconds, [&](int client, Clock::time_point until) {
        return runDirectClient(connections, client, until);
      });
      printRow(count, "GetEmpresa", viaServer.getMs, direct.getMs, seconds);
      printRow(count, "SetParamEmpresa", viaServer.setMs, direct.setMs, seconds);
      if (viaServer.failures + direct.failures > 0)
        std::printf("%7s  failed calls: %d via the server, %d direct\n", "", viaServer.failures,
                    direct.failures);
    }
    if (server) server->stop();
  } catch (const std::exception& error) {
    return fail(QString::fromUtf8(error.what()));
  }
  return 0;
}
