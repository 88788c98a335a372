// The module-wide variables and the unit's initialization and finalization.

#include "hox00400/client/screen/Cli_Hox00400.h"

TfrmParametroGestao* frmParametroGestao = nullptr;
bool boIdCriado = false;
bool boPrimVez = false;
QString stchkCont;

namespace {
// Initialization requests not yet matched by a finalization request.
int unitInitCount = 0;
}  // namespace

void Cli_Hox00400_Initialization() {
  if (unitInitCount++ != 0) return;
  boIdCriado = false;
}

void Cli_Hox00400_Finalization() {
  if (unitInitCount == 0 || --unitInitCount != 0) return;
  stchkCont.clear();
}
