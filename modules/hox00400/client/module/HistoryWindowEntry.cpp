// Opening the window "Histórico dos Parâmetros": one window at a time, created on the first
// call, brought to the front and read again on the others. Like the screen, the window tells
// the host when it is destroyed, so that the module is unloaded once no window of it is left.

#include <typeinfo>

#include "hal/Halvorn.h"
#include "hox00400/client/history/ParamHistoryWindow.h"
#include "hox00400/client/module/PackageInfo.h"
#include "vcl/Forms.h"

namespace {

hox00400::ParamHistoryWindow* historyWindow = nullptr;

}  // namespace

void IniProcHistorico() {
  if (historyWindow) {
    historyWindow->Show();
    try {
      historyWindow->Refresh();
    } catch (const std::exception& error) {
      Application->HandleException(error);
    }
    return;
  }
  // A window that cannot be made raises to the host, which reports it.
  historyWindow = new hox00400::ParamHistoryWindow(Application);
  historyWindow->OnDestroy = [](TObject* window) {
    historyWindow = nullptr;
    Halvorn::SetUnloadBPL(&typeid(hox00400::ParamHistoryWindow), window);
  };
  historyWindow->AfterConstruction();
  historyWindow->Show();
}
