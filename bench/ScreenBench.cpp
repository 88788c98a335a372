// hox-screen-bench: what the parameter screen costs a user, against a real application server
// (hox-appserver, a process of its own, over a fresh SQLite file with the demo data and as
// many companies as asked for), each step next to its floor: the bare work that the step
// cannot avoid, every remote call and query it makes, sent as fixed bytes on a plain socket
// and run with sqlite3 straight on the file. Each run of a step is followed by a run of its
// floor, so that both meet the same machine.
//
//   open  IniProc until the screen is shown and active   | connect + open
//   load  leaving the company strip until the controls   | company query (host database),
//         show the record, under the real wait display   |   GetDireitos, GetEmpresa,
//                                                        |   GetMaskJaCad
//   save  Confirm until the change log is merged and     | GetTipoForn (a supplier type is
//         the host's cache has read what the save        |   set), SetParamEmpresa, the
//         changed (host::LocalCache)                     |   cache's changed keys and row
//   start a new hox-host process until its main window   | a bare Qt Widgets process until
//         is first painted (the process's own clock)     |   its empty main window is painted
//
//   hox-screen-bench [runs] [--companies N]   (default 50 runs, the 5 demo companies;
//                                              prints median and p90 in milliseconds)
//
// Each step also prints the remote calls that reached the server while it ran, so that the
// floor can be checked against them. Figures only; nothing is asserted.

#include <sqlite3.h>

#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <vector>

#include "hal/Dbgeral.h"
#include "hal/Showavi.h"
#include "host/HostApplication.h"
#include "host/HostSettings.h"
#include "host/LocalCache.h"
#include "host/Translations.h"
#include "load/LineSocket.h"
#include "screen/ScreenHarness.h"
#include "wire/Packet.h"
#include "wire/Rpc.h"
#include "wire/ServerResult.h"

namespace {

const QString kCompany = QStringLiteral("01");
const QString kSupplierType = QStringLiteral("001");  // company 01's supplier type

// The services of the screen's host, with the host's real local cache over the host's
// database connection, as hox-host has it.
class CachingHostServices : public THostServices {
 public:
  CachingHostServices(RecordingHostServices& recording, hoxdb::Connection& connection)
      : recording_(recording),
        cache_(connection, {"EMPRESA", "PARAMEMPRESA", "TIPOFORN", "CLASSIFBEM"}) {}
  QString WebURL() override { return recording_.WebURL(); }
  int WebPort() override { return recording_.WebPort(); }
  void AtualizaLocalCache(const QVariantList& tables) override {
    cache_.refresh(tables);
    recording_.AtualizaLocalCache(tables);
  }
  void SetUnloadBPL(TClass screenClass, TObject* screen) override {
    recording_.SetUnloadBPL(screenClass, screen);
  }
  host::LocalCache& Cache() { return cache_; }

 private:
  RecordingHostServices& recording_;
  host::LocalCache cache_;
};

struct Figures {
  double median = 0;
  double p90 = 0;
};

Figures Summarize(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  Figures figures;
  if (samples.empty()) return figures;
  figures.median = samples[samples.size() / 2];
  figures.p90 = samples[std::min(samples.size() - 1, samples.size() * 9 / 10)];
  return figures;
}

double ElapsedMs(const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  work();
  return timer.nsecsElapsed() / 1e6;
}

struct StepAndFloor {
  Figures step;
  Figures floor;
};

// Runs `prepare` untimed, then `step` and `floor` timed, one after the other, `runs` times;
// milliseconds.
StepAndFloor Alternate(int runs, const std::function<void()>& prepare,
                       const std::function<void()>& step, const std::function<void()>& floor) {
  std::vector<double> steps, floors;
  for (int i = 0; i < runs; ++i) {
    if (prepare) prepare();
    steps.push_back(ElapsedMs(step));
    floors.push_back(ElapsedMs(floor));
  }
  return {Summarize(steps), Summarize(floors)};
}

void Print(const char* step, const Figures& figures, const Figures& floor, const char* floorName) {
  std::printf(
      "%-5s median %7.3f ms  p90 %7.3f ms | floor median %7.3f ms  p90 %7.3f ms |"
      " %5.2f x | floor: %s\n",
      step, figures.median, figures.p90, floor.median, floor.p90,
      floor.median > 0 ? figures.median / floor.median : 0.0, floorName);
}

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents(QEventLoop::AllEvents, 1);
}

std::string Request(const QString& method, const QJsonArray& params) {
  return wire::rpc::encodeRequest(1, method, params).toStdString();
}

// Sends one fixed line and waits for the answer, which must carry `success` (a successful
// server result by default).
void Exchange(bench::LineSocket& socket, const std::string& request,
              const char* success = "\"ok\":true") {
  std::string reply;
  if (!socket.exchange(request, reply) || reply.find(success) == std::string::npos)
    throw std::runtime_error("bare call failed: " + reply);
}
const char kOpened[] = "\"result\"";

wire::RecordSet Decode(const std::string& reply) {
  QByteArray line = QByteArray::fromStdString(reply);
  line.chop(1);
  return wire::decodeRecordSet(
      wire::decodeServerResult(wire::rpc::decodeReply(line).result.toObject()).packet);
}

// A statement on the database file with sqlite3 alone, prepared once.
class BareStatement {
 public:
  BareStatement(sqlite3* db, const char* text) {
    if (sqlite3_prepare_v2(db, text, -1, &statement_, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
  }
  ~BareStatement() { sqlite3_finalize(statement_); }
  // Runs it with `text` bound to its parameter (when it has one) and reads every column of
  // every row.
  void Run(const char* text = nullptr) {
    if (text) sqlite3_bind_text(statement_, 1, text, -1, SQLITE_TRANSIENT);
    size_t bytes = 0;
    while (sqlite3_step(statement_) == SQLITE_ROW)
      for (int column = 0; column < sqlite3_column_count(statement_); ++column)
        bytes += sqlite3_column_bytes(statement_, column);
    sqlite3_reset(statement_);
    sink_ += bytes;
  }

 private:
  sqlite3_stmt* statement_ = nullptr;
  size_t sink_ = 0;
};

qint64 MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The application server, a process of its own on a free loopback port.
class ServerProcess {
 public:
  ServerProcess(const QString& databasePath) {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port_ = probe.serverPort();
    probe.close();
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/hox-appserver"),
                   {QStringLiteral("--demo"), QStringLiteral("--db"), databasePath,
                    QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port_)});
    for (int i = 0; i < 500; ++i) {
      if (process_.state() == QProcess::NotRunning) break;
      try {
        bench::LineSocket probeSocket(port_);
        return;
      } catch (const std::runtime_error&) {
        QThread::msleep(10);
      }
    }
    throw std::runtime_error("hox-appserver did not start");
  }
  ~ServerProcess() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
  }
  quint16 Port() const { return port_; }

 private:
  QProcess process_;
  quint16 port_ = 0;
};

// Companies beyond the demo's, each with company 01's parameter record, in one transaction.
void AddCompanies(sqlite3* db, int wanted) {
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM EMPRESA", -1, &count, nullptr);
  const int have = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : 0;
  sqlite3_finalize(count);
  if (wanted <= have) return;
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* company = nullptr;
  sqlite3_stmt* record = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES (?, 'Filial')", -1,
                     &company, nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO PARAMEMPRESA SELECT ?, CDTIPOFORN, CDPICTBEM, VRMINDEPBEM,"
                     " IDTPCALCDEPREC, NRDIAAQUIBEM, IDAGRUPCONTATIV, IDUSAPTRBAIX, IDAGRUPAITEM"
                     " FROM PARAMEMPRESA WHERE CDEMPRESA = '01'",
                     -1, &record, nullptr);
  for (int i = 0; i < wanted - have; ++i) {
    const std::string code = std::to_string(100 + i);
    for (sqlite3_stmt* statement : {company, record}) {
      sqlite3_bind_text(statement, 1, code.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
      sqlite3_reset(statement);
    }
  }
  sqlite3_finalize(company);
  sqlite3_finalize(record);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db));
}

// The child of the start step: prints the monotonic clock once the first frame of its main
// window has been painted, and ends. `host` builds the real host from `arguments`, as hox-host
// does; else a bare Qt main window.
int FirstPaintChild(int argc, char** argv, bool host) {
  QApplication app(argc, argv);
  struct Watcher : QObject {
    bool eventFilter(QObject* object, QEvent* event) override {
      if (event->type() == QEvent::Paint && !seen) {
        seen = true;
        // After the whole frame, which is painted and flushed in this same pass.
        QTimer::singleShot(0, [] {
          std::printf("%lld\n", static_cast<long long>(MonotonicNs()));
          std::fflush(stdout);
          std::_Exit(0);
        });
      }
      return QObject::eventFilter(object, event);
    }
    bool seen = false;
  } watcher;
  app.installEventFilter(&watcher);
  if (!host) {
    QMainWindow window;
    window.resize(1280, 860);
    window.show();
    return QApplication::exec();
  }
  QApplication::setApplicationName(QStringLiteral("hox-host"));
  host::installPortuguese(app);
  QStringList arguments = QApplication::arguments();
  arguments.removeAt(1);  // the child's own option
  const host::HostSettings settings =
      host::loadHostSettings(arguments, host::processSettingsSources());
  host::HostApplication application(settings);
  application.start();
  return QApplication::exec();
}

// Milliseconds from starting the child until its first frame.
double StartToFirstPaint(const QStringList& arguments) {
  QProcess child;
  child.setProcessChannelMode(QProcess::SeparateChannels);
  const qint64 started = MonotonicNs();
  child.start(QCoreApplication::applicationFilePath(), arguments);
  if (!child.waitForFinished(20000)) {
    child.kill();
    throw std::runtime_error("the start child did not paint");
  }
  const qint64 painted = child.readAllStandardOutput().trimmed().toLongLong();
  if (painted <= started)
    throw std::runtime_error("the start child failed: " +
                             child.readAllStandardError().toStdString());
  return (painted - started) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The server's connection log and the offscreen platform's notes would drown the figures.
  if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
    qputenv("QT_LOGGING_RULES", "*.info=false;qt.qpa.*=false");
  if (argc > 1 && qstrcmp(argv[1], "--first-paint-host") == 0)
    return FirstPaintChild(argc, argv, true);
  if (argc > 1 && qstrcmp(argv[1], "--first-paint-bare") == 0)
    return FirstPaintChild(argc, argv, false);
  QApplication app(argc, argv);
  int runs = 50;
  int companies = 5;
  const QStringList arguments = QApplication::arguments();
  for (int i = 1; i < arguments.size(); ++i) {
    if (arguments.at(i) == QLatin1String("--companies") && i + 1 < arguments.size())
      companies = std::max(1, arguments.at(++i).toInt());
    else
      runs = std::max(1, arguments.at(i).toInt());
  }
  QTemporaryDir folder;
  const QString databasePath = folder.filePath(QStringLiteral("bench.db"));
  int status = 0;
  sqlite3* db = nullptr;
  try {
    ServerProcess server(databasePath);
    const quint16 port = server.Port();
    if (sqlite3_open_v2(databasePath.toLocal8Bit().constData(), &db, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open the database");
    sqlite3_busy_timeout(db, 5000);
    AddCompanies(db, companies);
    ScreenHost host;
    host.UseServer(port, databasePath);
    Showavi::SetWaitDisplay(nullptr);  // the real one
    CachingHostServices services(host.services, dtmDBGeral->DbConnection());
    Halvorn::InstallHostServices(&services);
    std::printf(
        "hox-screen-bench: %d runs per figure, each followed by one of its floor; hox-appserver"
        " (its own process) on 127.0.0.1:%u over SQLite %s with %d companies; the floors send"
        " fixed bytes on a plain socket and query the file with sqlite3 %s\n",
        runs, unsigned(port), qPrintable(databasePath), companies, sqlite3_libversion());
    const std::string open =
        Request(QStringLiteral("open"), {QStringLiteral("HOX00400.rdmParametroGestao")});
    const std::string getDireitos = Request(QStringLiteral("GetDireitos"), {kCompany});
    const std::string getEmpresa = Request(QStringLiteral("GetEmpresa"), {kCompany});
    const std::string getMaskJaCad = Request(QStringLiteral("GetMaskJaCad"), {kCompany});
    const std::string getTipoForn =
        Request(QStringLiteral("GetTipoForn"), {kSupplierType, QString()});
    // The company check of the screen, as its query sends it to the host's database.
    BareStatement companyQuery(db,
                               "SELECT CDEMPRESA, NMEMPRESA \n  FROM EMPRESA\n"
                               " WHERE CDEMPRESA = ?\n ORDER BY CDEMPRESA");
    // What the cache reads after a save: the keys changed since its last read, and the row.
    BareStatement changedKeys(db,
                              "SELECT DSCHAVE FROM CACHEALTERACAO WHERE NMTABELA = 'PARAMEMPRESA'"
                              " AND NRVERSAO >= (SELECT MAX(NRVERSAO) FROM CACHEALTERACAO)");
    BareStatement savedRow(db, "SELECT * FROM PARAMEMPRESA WHERE CDEMPRESA = ?");

    // Open.
    const StepAndFloor opening = Alternate(
        runs, [&] { host.Close(); }, [&] { host.Open(); },
        [&] {
          bench::LineSocket socket(port);
          Exchange(socket, open, kOpened);
        });
    Print("open", opening.step, opening.floor, "connect + open");

    // Load: company 01 typed, then Tab out of the strip.
    TfrmParametroGestao* screen = frmParametroGestao;
    bench::LineSocket bare(port);
    Exchange(bare, open, kOpened);
    const StepAndFloor load = Alternate(
        runs,
        [&] {
          screen->medEmpresa->SetFocus();
          screen->medEmpresa->SetText(kCompany);
          Settle();
        },
        [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); },
        [&] {
          companyQuery.Run("01");
          Exchange(bare, getDireitos);
          Exchange(bare, getEmpresa);
          Exchange(bare, getMaskJaCad);
        });
    Print("load", load.step, load.floor, "company query + GetDireitos + GetEmpresa + GetMaskJaCad");

    // The bare save changes company 02's record, so that the screen's own record (01) stays as
    // the screen has it: its flag turned over and back.
    std::string reply;
    bare.exchange(Request(QStringLiteral("GetEmpresa"), {QStringLiteral("02")}), reply);
    const wire::RecordSet loaded = Decode(reply);
    const int flag = loaded.indexOf(QStringLiteral("IDAGRUPCONTATIV"));
    const wire::Row before = loaded.rows.first();
    wire::Row after = before;
    after[flag] =
        before[flag].toString() == QLatin1String("S") ? QStringLiteral("N") : QStringLiteral("S");
    const auto saveLine = [&](const wire::Row& from, const wire::Row& to) {
      return Request(
          QStringLiteral("SetParamEmpresa"),
          {wire::encodeChangeLog({loaded.fields, {{wire::ChangeKind::Modified, from, to}}})});
    };
    const std::string turnOver = saveLine(before, after);
    const std::string turnBack = saveLine(after, before);
    int saves = 0;

    // Save: one change of the consolidation flag, then Confirm. The cache was filled once
    // before, as the host's first save after its start does.
    services.Cache().refresh({QStringLiteral("PARAMEMPRESA")});
    QWidget* confirm = screen->sbtConfirma->Widget();
    const int refreshesBefore = int(host.services.cacheRefreshes.size());
    const StepAndFloor save = Alternate(
        runs,
        [&] {
          screen->chkContabeis->SetChecked(!screen->chkContabeis->Checked());
          Settle();
        },
        [&] {
          QTest::mouseClick(confirm, Qt::LeftButton, Qt::NoModifier, confirm->rect().center());
        },
        [&] {
          Exchange(bare, getTipoForn);
          Exchange(bare, saves++ % 2 == 0 ? turnOver : turnBack);
          changedKeys.Run();
          savedRow.Run("02");
        });
    const int refreshes = int(host.services.cacheRefreshes.size()) - refreshesBefore;
    if (refreshes != runs || !host.reported.isEmpty())
      std::printf("note: %d cache refreshes in %d saves; errors: %s\n", refreshes, runs,
                  qPrintable(host.reported.join(QLatin1Char(';'))));
    Print("save", save.step, save.floor,
          "GetTipoForn + SetParamEmpresa + changed keys + the saved row");

    // Start: a new host process each run, warm (one run first, untimed).
    const QStringList hostArguments = {QStringLiteral("--first-paint-host"),
                                       QStringLiteral("--server-port"), QString::number(port),
                                       QStringLiteral("--db"), databasePath};
    const QStringList bareArguments = {QStringLiteral("--first-paint-bare")};
    StartToFirstPaint(hostArguments);
    StartToFirstPaint(bareArguments);
    std::vector<double> startSamples, floorSamples;
    for (int i = 0; i < std::min(runs, 20); ++i) {
      startSamples.push_back(StartToFirstPaint(hostArguments));
      floorSamples.push_back(StartToFirstPaint(bareArguments));
    }
    const Figures hostStart = Summarize(startSamples);
    const Figures bareStart = Summarize(floorSamples);
    Print("start", hostStart, bareStart, "a bare Qt Widgets process's first frame");

    std::printf("\ntargets:\n");
    const auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    std::printf("  load %.2f x its floor, target <= 2: %s\n", load.step.median / load.floor.median,
                verdict(load.step.median <= 2 * load.floor.median));
    std::printf(
        "  save %.2f x its floor, target <= 2 (and the same at any number of companies):"
        " %s\n",
        save.step.median / save.floor.median, verdict(save.step.median <= 2 * save.floor.median));
    std::printf("  start to first painted screen %.1f ms, target < 100 ms: %s\n", hostStart.median,
                verdict(hostStart.median < 100));
    Halvorn::InstallHostServices(&host.services);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hox-screen-bench: %s\n", error.what());
    status = 2;
  }
  sqlite3_close(db);
  return status;
}
