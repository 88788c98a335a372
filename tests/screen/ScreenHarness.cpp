#include "ScreenHarness.h"

#include <QApplication>
#include <QLocale>
#include <utility>

#include "hal/Dbgeral.h"
#include "vcl/Forms.h"
#include "common/ReportedErrors.h"

namespace {

void ProcessEventsBriefly() {
  QApplication::processEvents(QEventLoop::AllEvents, 5);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

ScreenHost::ScreenHost() {
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  InitializeVcl();
  RecordReportedErrors(reported);
  Showavi::SetWaitDisplay(&waitDisplay);
  Halvorn::InstallHostServices(&services);
  dataModule_ = std::make_unique<TdtmDBGeral>(nullptr, server.DatabasePath());
  Cli_Hox00400_Initialization();
}

ScreenHost::~ScreenHost() {
  Close();
  Cli_Hox00400_Finalization();
  dataModule_.reset();
  Halvorn::InstallHostServices(nullptr);
  Showavi::SetWaitDisplay(nullptr);
  Application->OnException = nullptr;
}

void ScreenHost::UseServer(int port, const QString& database) {
  services.SetPort(port);
  dataModule_ = std::make_unique<TdtmDBGeral>(nullptr, database);
}

TfrmParametroGestao* ScreenHost::Open() {
  CriaParametroGestao();  // what the package's IniProc runs
  TfrmParametroGestao* screen = frmParametroGestao;
  if (!screen) return nullptr;
  screen->Window()->activateWindow();
  for (int i = 0; i < 400 && !(screen->Active() && screen->Widget()->isVisible()); ++i)
    ProcessEventsBriefly();
  // The first activation has run once the focus is in the form.
  for (int i = 0; i < 100 && !screen->ActiveControl(); ++i) ProcessEventsBriefly();
  return screen;
}

void ScreenHost::Close() {
  if (!boIdCriado || !frmParametroGestao) return;
  const int before = static_cast<int>(services.unloadRequests.size());
  // Changes a test left pending are thrown away: the close question, when the screen asks
  // it, is answered Não and is not part of what the test saw.
  const qsizetype shown = dialogs.shown.size();
  const QList<int> answers = std::exchange(dialogs.answers, {mrNo});
  frmParametroGestao->Close();
  dialogs.shown.resize(std::min(shown, dialogs.shown.size()));
  dialogs.answers = answers;
  for (int i = 0; i < 400 && services.unloadRequests.size() == before; ++i) ProcessEventsBriefly();
  frmParametroGestao = nullptr;
}
