// The read-only state of a company whose parameters the user may read and not change. The
// three parameter group boxes are disabled: no control in them takes the focus, a key or a
// click, so nothing starts an edit, and the controls inside keep the state the load and the
// editing handlers gave them for when a company the user may change is loaded.

#include "hal/Halvorn.h"
#include "hox00400/client/screen/Cli_Hox00400.h"

void TfrmParametroGestao::ShowReadOnly(bool readOnly) {
  for (TGroupBox* box : {grbParamGerais, gpbCalcDepre, GroupBox1}) box->SetEnabled(!readOnly);
  if (readOnly)
    Halvorn::MostraStatus(msgPadrao->Msg(QStringLiteral("somente_consulta")));
  else if (readOnly_)
    Halvorn::MostraStatus(QString());
  readOnly_ = readOnly;
}
