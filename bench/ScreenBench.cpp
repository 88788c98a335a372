// hox-screen-bench: what the parameter screen costs a user, against a real application server
// on loopback (in this process, over a fresh SQLite file with the demo data), each step next
// to its floor: the bare work that the step cannot avoid, every remote call and query it
// makes, sent as fixed bytes on a plain socket and run with sqlite3 straight on the file.
//
//   open  IniProc until the screen is shown and active   | connect + open
//   load  leaving the company strip until the controls   | company query (host database),
//         show the record                                |   GetDireitos, GetEmpresa,
//                                                        |   GetMaskJaCad
//   save  Confirm until the change log is merged and     | GetTipoForn (a supplier type is
//         the host's cache re-read (host::LocalCache)    |   set), SetParamEmpresa, re-read
//                                                        |   of PARAMEMPRESA
//
//   hox-screen-bench [runs]    (default 50; prints median and p90 in milliseconds)
//
// Each step also prints the remote calls that reached the server while it ran, so that the
// floor can be checked against them. Figures only; nothing is asserted.

#include <sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

#include "hal/Dbgeral.h"
#include "host/LocalCache.h"
#include "screen/ScreenHarness.h"
#include "load/LineSocket.h"
#include "wire/Packet.h"
#include "wire/Rpc.h"
#include "wire/ServerResult.h"

namespace {

const QString kCompany = QStringLiteral("01");
const QString kSupplierType = QStringLiteral("001");  // company 01's supplier type

// The services of the screen's host, with the host's real local cache: every refresh reads
// the tables again over the host's database connection, as hox-host does.
class CachingHostServices : public THostServices {
 public:
  CachingHostServices(RecordingHostServices& recording, hoxdb::Connection& connection)
      : recording_(recording), cache_(connection, {"EMPRESA", "PARAMEMPRESA", "TIPOFORN", "CLASSIFBEM"}) {}
  QString WebURL() override { return recording_.WebURL(); }
  int WebPort() override { return recording_.WebPort(); }
  void AtualizaLocalCache(const QVariantList& tables) override {
    cache_.refresh(tables);
    recording_.AtualizaLocalCache(tables);
  }
  void SetUnloadBPL(TClass screenClass, TObject* screen) override {
    recording_.SetUnloadBPL(screenClass, screen);
  }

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

// Runs `prepare` untimed and `step` timed, `runs` times; milliseconds.
Figures Measure(int runs, const std::function<void()>& prepare, const std::function<void()>& step) {
  std::vector<double> samples;
  samples.reserve(runs);
  for (int i = 0; i < runs; ++i) {
    if (prepare) prepare();
    QElapsedTimer timer;
    timer.start();
    step();
    samples.push_back(timer.nsecsElapsed() / 1e6);
  }
  return Summarize(samples);
}

void Print(const char* step, const Figures& figures, const Figures& floor, const char* floorName) {
  std::printf(
      "%-5s median %7.3f ms  p90 %7.3f ms | floor median %7.3f ms  p90 %7.3f ms |"
      " %5.2f x | floor: %s\n",
      step, figures.median, figures.p90, floor.median, floor.p90,
      floor.median > 0 ? figures.median / floor.median : 0.0, floorName);
}

void PrintCalls(const char* step, const QStringList& calls, int runs) {
  const QStringList once = calls.mid(0, calls.size() / std::max(1, runs));
  std::printf("      remote data module calls per %s: %s (%d in %d runs)\n", step,
              once.isEmpty() ? "none" : qPrintable(once.join(QStringLiteral(", "))),
              int(calls.size()), runs);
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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The server's connection log and the offscreen platform's notes would drown the figures.
  if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
    qputenv("QT_LOGGING_RULES", "*.info=false;qt.qpa.*=false");
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50;
  ScreenHost host;
  CachingHostServices services(host.services, dtmDBGeral->DbConnection());
  Halvorn::InstallHostServices(&services);
  const quint16 port = host.server.Port();
  std::printf(
      "hox-screen-bench: %d runs per figure; the server runs in this process (the"
      " server of the screen tests) on 127.0.0.1:%u over SQLite %s; the floors send"
      " fixed bytes on a plain socket and query the file with sqlite3 %s\n",
      runs, unsigned(port), qPrintable(host.server.DatabasePath()), sqlite3_libversion());

  sqlite3* db = nullptr;
  if (sqlite3_open_v2(host.server.DatabasePath().toLocal8Bit().constData(), &db,
                      SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "hox-screen-bench: cannot open the database\n");
    return 2;
  }
  int status = 0;
  try {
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
    BareStatement cacheRead(db, "SELECT * FROM PARAMEMPRESA");

    // Open.
    host.server.ClearCalls();
    const Figures screenOpen = Measure(
        runs, [&] { host.Close(); }, [&] { host.Open(); });
    PrintCalls("open", host.server.CalledMethods(), runs);
    const Figures bareOpen = Measure(runs, nullptr, [&] {
      bench::LineSocket socket(port);
      Exchange(socket, open, kOpened);
    });
    Print("open", screenOpen, bareOpen, "connect + open");

    // Load: company 01 typed, then Tab out of the strip.
    TfrmParametroGestao* screen = frmParametroGestao;
    host.server.ClearCalls();
    const Figures load = Measure(
        runs,
        [&] {
          screen->medEmpresa->SetFocus();
          screen->medEmpresa->SetText(kCompany);
          Settle();
        },
        [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); });
    PrintCalls("load", host.server.CalledMethods(), runs);
    bench::LineSocket bare(port);
    Exchange(bare, open, kOpened);
    const Figures bareLoad = Measure(runs, nullptr, [&] {
      companyQuery.Run("01");
      Exchange(bare, getDireitos);
      Exchange(bare, getEmpresa);
      Exchange(bare, getMaskJaCad);
    });
    Print("load", load, bareLoad, "company query + GetDireitos + GetEmpresa + GetMaskJaCad");

    // Save: one change of the consolidation flag, then Confirm.
    QWidget* confirm = screen->sbtConfirma->Widget();
    host.server.ClearCalls();
    const int refreshesBefore = int(host.services.cacheRefreshes.size());
    const Figures save = Measure(
        runs,
        [&] {
          screen->chkContabeis->SetChecked(!screen->chkContabeis->Checked());
          Settle();
        },
        [&] {
          QTest::mouseClick(confirm, Qt::LeftButton, Qt::NoModifier, confirm->rect().center());
        });
    PrintCalls("save", host.server.CalledMethods(), runs);
    const int refreshes = int(host.services.cacheRefreshes.size()) - refreshesBefore;
    if (refreshes != runs || !host.reported.isEmpty())
      std::printf("note: %d cache re-reads in %d saves; errors: %s\n", refreshes, runs,
                  qPrintable(host.reported.join(QLatin1Char(';'))));

    // The bare save: the record as stored now, its flag turned over and back.
    std::string reply;
    bare.exchange(getEmpresa, reply);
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
    const Figures bareSave = Measure(runs, nullptr, [&] {
      Exchange(bare, getTipoForn);
      Exchange(bare, saves++ % 2 == 0 ? turnOver : turnBack);
      cacheRead.Run();
    });
    Print("save", save, bareSave, "GetTipoForn + SetParamEmpresa + re-read of PARAMEMPRESA");

    std::printf("\ntargets:\n");
    const auto verdict = [](bool met) { return met ? "met" : "NOT met"; };
    std::printf("  open %.3f ms, target < 50 ms: %s\n", screenOpen.median,
                verdict(screenOpen.median < 50));
    std::printf("  load %.2f x its floor, target <= 1.3: %s\n", load.median / bareLoad.median,
                verdict(load.median <= 1.3 * bareLoad.median));
    std::printf("  save %.2f x its floor, target <= 1.3: %s\n", save.median / bareSave.median,
                verdict(save.median <= 1.3 * bareSave.median));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "hox-screen-bench: %s\n", error.what());
    status = 2;
  }
  sqlite3_close(db);
  Halvorn::InstallHostServices(&host.services);
  return status;
}
