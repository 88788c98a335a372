// Confirm, cancel and save: the state rule that ties the buttons and the company strip to
// the record's state, the copy of the screen's choices into the record before the post, the
// save after it, and Cancel with its question (Esc included).

#include "Cli_Hox00400.h"
#include "Dialogs.h"
#include "Showavi.h"

namespace {
constexpr int kWaitKind = 6;
constexpr QChar kEscape(27);

QString Flag(bool checked) {
  return checked ? QStringLiteral("S") : QStringLiteral("N");
}
}  // namespace

void TfrmParametroGestao::dtsParamEmpresaStateChange(TObject* /*Sender*/) {
  const bool editing = Editing();
  sbtConfirma->SetEnabled(editing);
  sbtCancela->SetEnabled(editing);
  if (sbtConfirma->Enabled())
    LockCompanyStrip();
  else
    panEmpresa->SetEnabled(true);
}

void TfrmParametroGestao::LockCompanyStrip() {
  lblEmpresa->SetEnabled(false);
  medEmpresa->SetEnabled(false);
  medEmpresa->SetColor(clBtnFace);
  btpEmpresa->SetEnabled(false);
  panEmpresa->SetEnabled(false);
}

void TfrmParametroGestao::UnlockCompanyStrip() {
  panEmpresa->SetEnabled(true);
  btpEmpresa->SetEnabled(true);
  medEmpresa->SetEnabled(true);
  medEmpresa->SetColor(clInfoBk);
  lblEmpresa->SetEnabled(true);
}

void TfrmParametroGestao::sbtConfirmaClick(TObject* /*Sender*/) {
  vd_cdpictbem();
  vd_NrDiaAquiBem();
  vd_cdtipoforn();
  if (Editing()) cdsParamEmpresa->Post();
  UnlockCompanyStrip();
}

void TfrmParametroGestao::cdsParamEmpresaBeforePost(TDataSet* /*DataSet*/) {
  cdsParamEmpresaIDAGRUPCONTATIV->SetAsString(Flag(chkContabeis->Checked()));
  cdsParamEmpresaCDEMPRESA->SetAsString(medEmpresa->Text());
  if (rdbDepreIntegMes->Checked()) {
    cdsParamEmpresaIDTPCALCDEPREC->SetAsString(QStringLiteral("1"));
    cdsParamEmpresaNRDIAAQUIBEM->SetAsString(QString());
  }
  if (rdbDeprProporMes->Checked()) {
    cdsParamEmpresaIDTPCALCDEPREC->SetAsString(QStringLiteral("2"));
    cdsParamEmpresaNRDIAAQUIBEM->SetAsString(QString());
  }
  if (rdbAvaliaAquisiMesInici->Checked()) {
    cdsParamEmpresaIDTPCALCDEPREC->SetAsString(QStringLiteral("3"));
    cdsParamEmpresaNRDIAAQUIBEM->SetAsString(dbeNRDIAAQUIBEM->Text());
  }
  if (rdbDepMesSeg->Checked()) {
    cdsParamEmpresaIDTPCALCDEPREC->SetAsString(QStringLiteral("4"));
    cdsParamEmpresaNRDIAAQUIBEM->SetAsString(QString());
  }
  cdsParamEmpresaIDUSAPTRBAIX->SetAsString(Flag(dbcUtilizaPtrBaix->Checked()));
  cdsParamEmpresaIDAGRUPAITEM->SetAsString(Flag(dbcAgrupaItem->Checked()));
}

void TfrmParametroGestao::cdsParamEmpresaAfterPost(TDataSet* /*DataSet*/) {
  if (cdsParamEmpresa->ChangeCount() <= 0) return;
  try {
    const QString text = msgPadrao->Msg(QStringLiteral("Carg_Serv"));
    Showavi::ActiveShowAvi(frmParametroGestao ? frmParametroGestao->Widget() : Widget(), kWaitKind,
                           text);
    SaveToServer();
    Showavi::DeactiveShowAvi();
    // Only a save the server accepted leaves the change log; a refused one stays pending and
    // travels again with the next save.
    cdsParamEmpresa->MergeChangeLog();
  } catch (...) {
    Showavi::DeactiveShowAvi();
    throw;
  }
}

void TfrmParametroGestao::sbtCancelaClick(TObject* /*Sender*/) {
  if (dtsParamEmpresa->DataSet() && Editing()) {
    if (msgPadrao->ShowMsg(QStringLiteral("Canc"), mtConfirmation, TMsgDlgButtons(mbYes) | mbNo,
                           0) == mrYes)
      cdsParamEmpresa->Cancel();
  }
  // The record is still being edited after a No: the strip stays locked, so that no company
  // load can replace the record and lose the edit.
  const bool stillEditing = Editing();

  const QString code = cdsParamEmpresaIDTPCALCDEPREC->AsString();
  if (TRadioButton* radio = code.isEmpty() ? rdbDepreIntegMes : MethodRadio(code))
    radio->SetChecked(true);

  if (!stillEditing) UnlockCompanyStrip();
}

void TfrmParametroGestao::FormKeyPress(TObject* /*Sender*/, QChar& Key) {
  // Esc is a shortcut for Cancel while editing; the key itself goes on to the control.
  if (Editing() && Key == kEscape) sbtCancela->Click();
}
