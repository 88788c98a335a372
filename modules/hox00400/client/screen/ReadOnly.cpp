// The read-only state of a company whose parameters the user may read and not change. The
// data-aware controls stay where the user can reach them (to read, select and copy) but
// their data links are read-only, so no key, click or paste starts an edit; the method
// radios and the consolidation box, which start edits through the screen's own handlers,
// are disabled, as the Parts' locked controls are. Nothing else changes: the load and the
// editing handlers keep the enabled states and colours they give, for when a company the
// user may change is loaded.

#include "hal/Halvorn.h"
#include "hox00400/client/screen/Cli_Hox00400.h"

void TfrmParametroGestao::ShowReadOnly(bool readOnly) {
  for (TDBEdit* edit : {dbeCDPICTBEM, dbeVRMINDEPBEM, dbeNRDIAAQUIBEM, dbeTipoFornec}) {
    edit->SetReadOnly(readOnly);
    edit->DataLink().SetReadOnly(readOnly);
  }
  for (TDBCheckBox* box : {dbcUtilizaPtrBaix, dbcAgrupaItem}) box->DataLink().SetReadOnly(readOnly);
  for (TWinControl* control : std::initializer_list<TWinControl*>{
           rdbDepreIntegMes, rdbDeprProporMes, rdbAvaliaAquisiMesInici, rdbDepMesSeg, chkContabeis})
    control->SetEnabled(!readOnly);
  if (readOnly)
    Halvorn::MostraStatus(msgPadrao->Msg(QStringLiteral("somente_consulta")));
  else if (readOnly_)
    Halvorn::MostraStatus(QString());
  readOnly_ = readOnly;
}
