// Opening the screen: one screen at a time, created on the first call and brought to the
// front on the others.

#include "hox00400/client/screen/Cli_Hox00400.h"
#include "vcl/Forms.h"

void CriaParametroGestao() {
  Screen->SetCursor(crHourGlass);
  try {
    if (!boIdCriado) {
      Application->CreateForm(frmParametroGestao);
      boIdCriado = true;
    }
    frmParametroGestao->Show();
    frmParametroGestao->SetWindowState(wsNormal);
  } catch (...) {
    // A screen that could not be opened must not leave the hourglass behind; the error goes
    // on to the host, which reports it.
    Screen->SetCursor(crDefault);
    throw;
  }
  Screen->SetCursor(crDefault);
}
