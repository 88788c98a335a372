// A throwaway screen module for the host's loader tests. It counts its loads and unloads in
// properties of the application object (they outlive the library), opens one small MDI child
// screen, and tells the host through Halvorn.SetUnloadBPL when the screen is destroyed.
// qApp's property "fixtureIniProcRaises" makes IniProc raise "before" or "after" it opened
// the screen. Built without IniProc when FIXTURE_WITHOUT_INIPROC is defined.

#include <QCoreApplication>
#include <QVariant>
#include <typeinfo>

#include "vcl/Forms.h"
#include "hal/Halvorn.h"
#include "vcl/SysUtils.h"

#define FIXTURE_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

class TfrmFixture;
TfrmFixture* screen = nullptr;

class TfrmFixture : public TForm {
 public:
  explicit TfrmFixture(TComponent* owner) : TForm(owner) {
    SetName(QStringLiteral("frmFixture"));
    SetCaption(QStringLiteral("Tela de teste"));
    SetFormStyle(fsMDIChild);
    SetClientSize(240, 120);
    OnClose = [this](TObject*, TCloseAction&) { Release(); };
    OnDestroy = [this](TObject*) {
      screen = nullptr;
      Halvorn::SetUnloadBPL(&typeid(TfrmFixture), this);
    };
  }
};

void count(const char* name) {
  qApp->setProperty(name, qApp->property(name).toInt() + 1);
}

}  // namespace

FIXTURE_ENTRY void Initialize() {
  count("fixtureInitialized");
}

FIXTURE_ENTRY void Finalize() {
  count("fixtureFinalized");
}

#ifndef FIXTURE_WITHOUT_INIPROC
namespace {
void raiseWhen(const char* moment) {
  if (qApp->property("fixtureIniProcRaises").toString() == QLatin1String(moment))
    throw Exception(
        QStringLiteral("Falha de teste ao abrir a tela (%1)").arg(QLatin1String(moment)));
}
}  // namespace

FIXTURE_ENTRY void IniProc() {
  raiseWhen("before");
  if (!screen) Application->CreateForm(screen);
  screen->Show();
  raiseWhen("after");
}
#endif
