// The echo's entries: IniProc opens the window or brings it to the front; the window tells the
// host when it is destroyed, so that the module is unloaded.

#include <typeinfo>

#include "hal/Halvorn.h"
#include "modules/hox99901/client/TfrmEco.h"

#define ECO_ENTRY extern "C" __attribute__((visibility("default")))

ECO_ENTRY void Initialize() {}

ECO_ENTRY void Finalize() {}

ECO_ENTRY void IniProc() {
  if (!frmEco) {
    frmEco = new TfrmEco(Application);
    frmEco->OnDestroy = [](TObject* window) {
      frmEco = nullptr;
      Halvorn::SetUnloadBPL(&typeid(TfrmEco), window);
    };
    frmEco->AfterConstruction();
  }
  frmEco->Show();
}
