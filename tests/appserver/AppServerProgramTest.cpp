// The hox-appserver program: it starts on a fresh database, says where it listens, serves,
// and stops cleanly on SIGTERM and SIGINT; bad options and unopenable databases end it with
// a clear message and a failure exit code. It keeps serving when PostgreSQL restarts under it.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>

#include "AppServerProcess.h"
#include "EngineFixture.h"
#include "support/FloodClients.h"
#include "support/LineClient.h"
#include "RdmSupport.h"
#include "appserver/storage/Schema.h"
#include "modules/hox99901/shared/EcoRemote.h"
#include "support/ThrowawayPostgres.h"
#include "wire/Packet.h"

namespace hoxtest {
namespace {

// The resident memory of a process in bytes, from /proc (0 when it cannot be read).
qint64 residentBytes(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
  const QRegularExpressionMatch match = rss.match(QString::fromLatin1(status.readAll()));
  return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : 0;
}

class AppServerProgramTest : public EngineTest {};

TEST_P(AppServerProgramTest, StartsServesAndStopsOnSignals) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    QProcess process;
    process.start(programPath(),
                  {"--listen", "127.0.0.1:0", "--db", locationText(), "--demo", "--threads", "2"});
    ASSERT_TRUE(process.waitForStarted());
    QString log;
    const quint16 port = waitForListening(process, log);
    ASSERT_NE(port, 0) << log.toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("listening on 127.0.0.1:%1 with 2 worker threads").arg(port)))
        << log.toStdString();

    LineClient client(port);
    ASSERT_TRUE(client.open());
    const wire::ServerResult result = client.result("GetEmpresa", {"01"});
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(wire::decodeRecordSet(result.packet).rows.size(), 1);

    ::kill(pid_t(process.processId()), signal);
    ASSERT_TRUE(process.waitForFinished(10000));
    log += QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << log.toStdString();
    EXPECT_TRUE(log.contains("stopped")) << log.toStdString();
    EXPECT_FALSE(log.contains("s3cret"));
  }
}

// The program serves the server parts that the build links into it: the screen's, never the
// fixture module's, which only the test servers serve.
TEST_P(AppServerProgramTest, ServesTheScreensPartAndNotTheFixtureModules) {
  QProcess process;
  process.start(programPath(),
                {"--listen", "127.0.0.1:0", "--db", locationText(), "--demo", "--threads", "2"});
  ASSERT_TRUE(process.waitForStarted());
  QString log;
  const quint16 port = waitForListening(process, log);
  ASSERT_NE(port, 0) << log.toStdString();
  EXPECT_TRUE(log.contains("serving HOX00400.rdmParametroGestao")) << log.toStdString();
  EXPECT_FALSE(log.contains("HOX99901")) << log.toStdString();
  EXPECT_TRUE(log.contains("tables of HOX00400 migrated from version 0 to 4")) << log.toStdString();

  LineClient client(port);
  const wire::rpc::Reply refused = client.call("open", {hox99901::remote::kServerName});
  EXPECT_TRUE(refused.isError);
  EXPECT_EQ(refused.errorCode, wire::rpc::kUnknownServerObject);
  EXPECT_EQ(appserver::storage::partVersion(db(), "HOX00400"), 4);
  EXPECT_EQ(appserver::storage::partVersion(db(), "HOX99901"), 0);
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(10000));
}

INSTANTIATE_TEST_SUITE_P(Engines, AppServerProgramTest,
                         testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

TEST(AppServerProgramStartTest, RefusesBadOptionsAndUnopenableDatabases) {
  struct Case {
    QStringList arguments;
    int exitCode;
    const char* message;
  };
  const QList<Case> cases = {
      {{"--db-connections", "0"}, 2, "--db-connections expects a number from 1 to 256"},
      {{"--threads", "many"}, 2, "--db-connections expects a number"},
      {{"--idle-timeout", "0"}, 2, "--idle-timeout expects a number from 1"},
      {{"--log-level", "loud"}, 2, "--log-level expects debug, info or warning, got 'loud'"},
      {{"--frame-timeout", "-5"}, 2, "--frame-timeout expects a number from 1"},
      {{"--max-buffered", "lots"}, 2, "--max-buffered expects a number from 1"},
      {{"--listen", "localhost"}, 2, "--listen expects HOST:PORT"},
      {{"--listen", "127.0.0.1:70000"}, 2, "--listen expects HOST:PORT"},
      {{"--frobnicate"}, 2, "Unknown option"},
      {{"extra"}, 2, "unexpected argument"},
      {{"--db", "/nonexistent-folder/sub/hox.db", "--listen", "127.0.0.1:0"},
       1,
       "cannot open database /nonexistent-folder/sub/hox.db"},
      {{"--db", "postgresql://hox@127.0.0.1:1/hox", "--listen", "127.0.0.1:0"},
       1,
       "cannot open database postgresql://hox@127.0.0.1:1/hox"},
      {{"--db", "postgresql://hox:s3cret@127.0.0.1:1/hox", "--listen", "127.0.0.1:0"},
       1,
       "set HOX_DB_PASSWORD"},
      {{"--db", "postgresql://hox@127.0.0.1/db?schema=A;B"}, 1, "schema name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QProcess process;
    process.start(programPath(), c.arguments);
    ASSERT_TRUE(process.waitForFinished(10000));
    const QString log = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), c.exitCode) << log.toStdString();
    EXPECT_TRUE(log.contains(c.message)) << log.toStdString();
    EXPECT_FALSE(log.contains("s3cret")) << log.toStdString();
  }
}

TEST(AppServerProgramStartTest, HelpListsEverySetting) {
  QProcess process;
  process.start(programPath(), {"--help"});
  ASSERT_TRUE(process.waitForFinished(10000));
  EXPECT_EQ(process.exitCode(), 0);
  const QString help = QString::fromUtf8(process.readAllStandardOutput());
  for (const char* option : {"--listen", "--db", "--demo", "--db-connections", "--threads",
                             "--idle-timeout", "--frame-timeout", "--max-buffered"})
    EXPECT_TRUE(help.contains(option)) << option;
}

// An operator reads the man page: it must describe every option that --help offers.
TEST(AppServerProgramStartTest, TheManPageDescribesEveryOptionOfTheHelp) {
  QProcess process;
  process.start(programPath(), {"--help"});
  ASSERT_TRUE(process.waitForFinished(10000));
  const QString help = QString::fromUtf8(process.readAllStandardOutput());
  QFile page(QStringLiteral(HOX_SOURCE_DIR "/dist/man/hox-appserver.1"));
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QString man = QString::fromUtf8(page.readAll());
  int options = 0;
  for (const QRegularExpressionMatch& match :
       QRegularExpression(QStringLiteral(R"(^\s+(?:-\w, )?--([a-z-]+))"),
                          QRegularExpression::MultilineOption)
           .globalMatch(help)) {
    ++options;
    const QString name = match.captured(1);
    EXPECT_TRUE(man.contains(QStringLiteral("\\-\\-") + QString(name).replace('-', "\\-")))
        << "--" << name.toStdString();
  }
  EXPECT_GT(options, 10) << help.toStdString();
}

TEST(AppServerProgramStartTest, LinesNeverFinishedKeepTheServerWithinItsBufferBudget) {
  constexpr qint64 kMiB = 1024 * 1024;
  constexpr qint64 kBudget = 16 * kMiB;
  QTemporaryDir dir;
  QProcess server;
  // A log of one line per connection goes to a file: a full pipe would stall the server.
  server.setStandardErrorFile(dir.filePath("server.log"));
  server.start(programPath(), {"--listen", "127.0.0.1:0", "--db", dir.filePath("budget.db"),
                               "--demo", "--max-buffered", "16", "--frame-timeout", "60"});
  QString log;
  const quint16 port = waitForListening(server, log, dir.filePath("server.log"));
  ASSERT_NE(port, 0) << log.toStdString();
  LineClient ordinary(port);
  ASSERT_TRUE(ordinary.open());

  // 300 clients offer 1 MiB each of a line that never ends: almost 19 times the budget.
  const qint64 before = residentBytes(server.processId());
  qint64 peak = before;
  const PartialLines sent = sendPartialLines(
      port, 300, kMiB, [&] { peak = std::max(peak, residentBytes(server.processId())); }, 10000);
  std::printf("resident memory %.1f MiB before, %.1f MiB at most; %d of 300 closed\n",
              double(before) / kMiB, double(peak) / kMiB, sent.closedByServer);
  EXPECT_GT(before, 0);
  // Growth, not the absolute size: a sanitizer's allocator makes the idle server larger.
  EXPECT_LT(peak - before, kBudget + 40 * kMiB);
  const wire::ServerResult result = ordinary.result("GetEmpresa", {"01"});
  EXPECT_TRUE(result.ok);

  server.terminate();
  ASSERT_TRUE(server.waitForFinished(10000));
  EXPECT_EQ(server.exitCode(), 0);
}

TEST(AppServerProgramStartTest, ServesThroughTheLimitOfOpenFiles) {
  // Started with room for 256 open files: it raises the limit as far as the system allows,
  // and without --max-connections serves as many at once as that leaves room for; where it
  // cannot, the clients beyond wait in the listen queue, and are served once others leave.
  const struct {
    const char* what;
    rlim_t hardLimit;
    int clients;
    int servedAtOnce;  // 0: fewer than all
  } cases[] = {{"limit raised", 4096, 300, 300},
               {"more than a thousand at once", 4096, 1200, 1200},
               {"limit fixed", 256, 300, 0}};
  // This process holds the clients' sockets.
  rlimit own{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
  own.rlim_cur = own.rlim_max;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    QProcess server;
    server.setStandardErrorFile(dir.filePath("server.log"));
    const rlim_t hardLimit = c.hardLimit;
    server.setChildProcessModifier([hardLimit] {
      const rlimit limit{256, hardLimit};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    });
    server.start(programPath(), {"--listen", "127.0.0.1:0", "--db", dir.filePath("files.db"),
                                 "--demo", "--threads", "2"});
    QString log;
    const quint16 port = waitForListening(server, log, dir.filePath("server.log"));
    ASSERT_NE(port, 0) << log.toStdString();
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < c.clients; ++i) {
      clients.push_back(std::make_unique<LineClient>(port));
      clients.back()->send(1, "open", {kParametroGestaoServerName});
    }
    int served = 0;
    const QDeadlineTimer deadline(c.servedAtOnce ? 20000 : 2000);
    for (auto& client : clients)
      served += client->reply(int(std::max<qint64>(1, deadline.remainingTime()))) ? 1 : 0;
    if (c.servedAtOnce) {
      EXPECT_EQ(served, c.servedAtOnce);
    } else {
      EXPECT_LT(served, c.clients);
    }
    clients.clear();
    LineClient after(port);
    EXPECT_TRUE(after.open());
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(10000));
  }
}

TEST(AppServerProgramStartTest, ListenAddressInUseIsAnError) {
  QTemporaryDir dir;
  QProcess first;
  first.start(programPath(), {"--listen", "127.0.0.1:0", "--db", dir.filePath("a.db")});
  QString log;
  const quint16 port = waitForListening(first, log);
  ASSERT_NE(port, 0) << log.toStdString();
  QProcess second;
  second.start(programPath(), {"--listen", QStringLiteral("127.0.0.1:%1").arg(port), "--db",
                               dir.filePath("b.db")});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains("cannot start"));
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(10000));
  EXPECT_EQ(first.exitCode(), 0);
}

// Counts the lines of `log` that contain `text`.
int countLines(const QString& log, const QString& text) {
  return int(log.split(QLatin1Char('\n')).filter(text).size());
}

TEST(AppServerDatabaseRestartTest, ServesOldAndNewConnectionsOnceThePostgresIsBack) {
  ThrowawayPostgres postgres;
  if (!postgres.ready()) GTEST_SKIP() << postgres.why().toStdString();
  QProcess process;
  process.start(programPath(),
                {"--listen", "127.0.0.1:0", "--db", postgres.url(), "--demo", "--threads", "2"});
  ASSERT_TRUE(process.waitForStarted());
  QString log;
  const quint16 port = waitForListening(process, log);
  ASSERT_NE(port, 0) << log.toStdString();
  // Two sessions, served by the two workers and their two database connections.
  LineClient reader(port);
  LineClient saver(port);
  ASSERT_TRUE(reader.open());
  ASSERT_TRUE(saver.open());
  const wire::ServerResult before = saver.result("GetEmpresa", {"01"});
  ASSERT_TRUE(before.ok);
  ASSERT_TRUE(reader.result("GetEmpresa", {"02"}).ok);

  ASSERT_TRUE(postgres.stop()) << postgres.why().toStdString();
  for (int i = 0; i < 3; ++i) {
    const wire::ServerResult away = reader.result("GetEmpresa", {"02"});
    EXPECT_FALSE(away.ok);
    EXPECT_EQ(away.message, "Erro ao ler o banco de dados.");
  }
  ASSERT_TRUE(postgres.start()) << postgres.why().toStdString();

  // The first request of each old session after the restart succeeds, a save too.
  const wire::ServerResult read = reader.result("GetEmpresa", {"02"});
  EXPECT_TRUE(read.ok) << read.message.toStdString();
  const wire::Row loaded = wire::decodeRecordSet(before.packet).rows.value(0);
  wire::Row changed = loaded;
  changed[3] = 777.25;  // VRMINDEPBEM
  const wire::ServerResult saved =
      saver.result("SetParamEmpresa", {deltaPacket({modified(loaded, changed)})});
  EXPECT_TRUE(saved.ok) << saved.message.toStdString();
  LineClient newcomer(port);
  ASSERT_TRUE(newcomer.open());
  const wire::ServerResult reread = newcomer.result("GetEmpresa", {"01"});
  ASSERT_TRUE(reread.ok) << reread.message.toStdString();
  EXPECT_EQ(wire::decodeRecordSet(reread.packet).rows.value(0).value(3), QVariant(777.25));

  process.terminate();
  ASSERT_TRUE(process.waitForFinished(10000));
  log += QString::fromUtf8(process.readAllStandardError());
  EXPECT_EQ(countLines(log, "database connection lost"), 1) << log.toStdString();
  EXPECT_EQ(countLines(log, "database connection restored"), 1) << log.toStdString();
  EXPECT_EQ(countLines(log, "database error"), 0) << log.toStdString();
}

TEST(AppServerStatementLogTest, EachStatementIsPreparedOncePerDatabaseConnection) {
  ThrowawayPostgres postgres({"log_statement=all"});
  if (!postgres.ready()) GTEST_SKIP() << postgres.why().toStdString();
  QProcess process;
  process.start(programPath(),
                {"--listen", "127.0.0.1:0", "--db", postgres.url(), "--demo", "--threads", "1"});
  ASSERT_TRUE(process.waitForStarted());
  QString log;
  const quint16 port = waitForListening(process, log);
  ASSERT_NE(port, 0) << log.toStdString();
  LineClient client(port);
  ASSERT_TRUE(client.open());
  for (int save = 0; save < 3; ++save) {
    for (int read = 0; read < 4; ++read) ASSERT_TRUE(client.result("GetEmpresa", {"02"}).ok);
    const wire::ServerResult loaded = client.result("GetEmpresa", {"01"});
    ASSERT_TRUE(loaded.ok);
    const wire::Row original = wire::decodeRecordSet(loaded.packet).rows.value(0);
    wire::Row changed = original;
    changed[3] = 100.0 + save;  // VRMINDEPBEM
    const wire::ServerResult saved =
        client.result("SetParamEmpresa", {deltaPacket({modified(original, changed)})});
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();
  }
  process.terminate();
  ASSERT_TRUE(process.waitForFinished(10000));

  // The database's own log of what the connections sent: the one worker's connection prepared
  // each statement once in the protocol (under a name of its own) and ran it again by that
  // name with the values apart, never as SQL text (PREPARE, EXECUTE).
  const QStringList lines = postgres.serverLog().split(QLatin1Char('\n'));
  const QStringList executes = lines.filter(QRegularExpression("LOG:  execute [^ ]+: "));
  const auto names = [&](const QString& text) {
    QSet<QString> found;
    for (const QString& line : executes.filter(text))
      found.insert(line.section(QStringLiteral("execute "), 1).section(QLatin1Char(':'), 0, 0));
    return found.size();
  };
  EXPECT_EQ(names("SELECT P.CDEMPRESA, P.CDTIPOFORN"), 1) << executes.join('\n').toStdString();
  EXPECT_EQ(names("UPDATE PARAMEMPRESA SET"), 1);
  EXPECT_EQ(names("INSERT INTO PARAMEMPRESAHIST"), 1);
  EXPECT_EQ(lines.filter("statement: PREPARE ").size(), 0);
  EXPECT_EQ(lines.filter("statement: EXECUTE ").size(), 0);
  // A save that passes is its update and its history row: the foreign keys check the
  // company and supplier type, which are read only to word a refusal.
  EXPECT_EQ(lines.filter("FROM EMPRESA WHERE").size(), 0);
  EXPECT_GE(executes.size(), 15 + 3 * 2);
}

}  // namespace
}  // namespace hoxtest
