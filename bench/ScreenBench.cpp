// hox-screen-bench: what the parameter screen costs a user, against a real application server
// on loopback (in this process, over a fresh SQLite file with the demo data), each step next
// to its floor, the bare work that the step cannot avoid:
//
//   open  IniProc until the screen is shown and active  | floor: the connect to the server
//   load  leaving the company strip until the controls  | floor: the company query, then
//         show the record                               |   GetEmpresa + GetMaskJaCad
//   save  Confirm until the change log is merged        | floor: SetParamEmpresa
//
//   hox-screen-bench [runs]    (default 50; prints median and p90 in milliseconds)
//
// Figures only; nothing is asserted.

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "Consiste.h"
#include "DBClient.h"
#include "Dbgeral.h"
#include "ScktComp.h"
#include "ScreenHarness.h"

namespace {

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

void Print(const char* step, const Figures& figures, const char* floorName, const Figures& floor) {
  std::printf("%-6s median %8.3f ms  p90 %8.3f ms   | %-34s median %8.3f ms  p90 %8.3f ms\n", step,
              figures.median, figures.p90, floorName, floor.median, floor.p90);
}

void Settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents(QEventLoop::AllEvents, 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50;
  ScreenHost host;
  std::printf("hox-screen-bench: %d runs per figure, server on 127.0.0.1:%d, SQLite %s\n", runs,
              host.server.Port(), qPrintable(host.server.DatabasePath()));

  // A bare client of the same server: the floor of the remote calls.
  TSocketConnection bare(nullptr);
  bare.SetHost(QStringLiteral("127.0.0.1"));
  bare.SetPort(host.server.Port());
  bare.SetServerName(QStringLiteral("HOX00400.rdmParametroGestao"));

  // Open.
  const Figures open = Measure(
      runs, [&] { host.Close(); }, [&] { host.Open(); });
  const Figures connect = Measure(
      runs, [&] { bare.Close(); }, [&] { bare.Open(); });
  Print("open", open, "connect", connect);

  // Load: company 01 typed, then Tab out of the strip.
  TfrmParametroGestao* screen = frmParametroGestao;
  host.server.ClearCalls();
  const Figures load = Measure(
      runs,
      [&] {
        screen->medEmpresa->SetFocus();
        screen->medEmpresa->SetText(QStringLiteral("01"));
        Settle();
      },
      [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); });
  const int loads =
      static_cast<int>(host.server.CalledMethods().count(QStringLiteral("GetEmpresa")));
  QSqlQuery companyQuery(dtmDBGeral->Database());
  const Figures query = Measure(runs, nullptr, [&] {
    companyQuery.prepare(
        QStringLiteral("SELECT CDEMPRESA, NMEMPRESA \n  FROM EMPRESA\n"
                       " WHERE CDEMPRESA = :P_CDEMPRESA\n ORDER BY CDEMPRESA"));
    companyQuery.bindValue(QStringLiteral(":P_CDEMPRESA"), QStringLiteral("01"));
    companyQuery.exec();
    companyQuery.next();
  });
  const Figures reads = Measure(runs, nullptr, [&] {
    Consiste::CheckResultServ(
        bare.AppServer().Call(QStringLiteral("GetEmpresa"), {QStringLiteral("01")}), true, 0);
    Consiste::CheckResultServ(
        bare.AppServer().Call(QStringLiteral("GetMaskJaCad"), {QStringLiteral("01")}), true, 0);
  });
  Print("load", load, "company query", query);
  if (loads != runs) std::printf("note: %d of %d loads reached the server\n", loads, runs);
  Print("", load, "GetEmpresa + GetMaskJaCad", reads);

  // Save: one change of the consolidation flag, then Confirm.
  QWidget* confirm = screen->sbtConfirma->Widget();
  const Figures save = Measure(
      runs,
      [&] {
        screen->chkContabeis->SetChecked(!screen->chkContabeis->Checked());
        Settle();
      },
      [&] {
        QTest::mouseClick(confirm, Qt::LeftButton, Qt::NoModifier, confirm->rect().center());
      });
  const bool saved = host.services.cacheRefreshes.size() == runs && host.reported.isEmpty();

  // The bare save: a change log of the same record, made by a client data set of our own.
  TClientDataSet record(nullptr);
  record.SetData(Consiste::CheckResultServ(
      bare.AppServer().Call(QStringLiteral("GetEmpresa"), {QStringLiteral("01")}), true, 0));
  TField* flag = record.FieldByName(QStringLiteral("IDAGRUPCONTATIV"));
  QVariant delta;
  const Figures store = Measure(
      runs,
      [&] {
        record.Edit();
        flag->SetAsString(flag->AsString() == QLatin1String("S") ? QStringLiteral("N")
                                                                 : QStringLiteral("S"));
        record.Post();
        delta = record.GetDelta();
      },
      [&] {
        Consiste::CheckResultServ(bare.AppServer().Call(QStringLiteral("SetParamEmpresa"), {delta}),
                                  true, 0);
        record.MergeChangeLog();
      });
  Print("save", save, "SetParamEmpresa", store);
  if (!saved)
    std::printf("note: not every save reached the server (%d cache refreshes of %d; %s)\n",
                static_cast<int>(host.services.cacheRefreshes.size()), runs,
                qPrintable(host.reported.join(QLatin1Char(';'))));
  bare.Close();
  return 0;
}
