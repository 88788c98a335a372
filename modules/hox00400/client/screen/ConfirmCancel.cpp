// Confirm, cancel and save: the state rule that ties the buttons and the company strip to
// the record's state, the copy of the screen's choices into the record before the post, the
// save after it, and Cancel with its question (Esc included).

#include "hox00400/client/screen/Cli_Hox00400.h"
#include "hal/Consiste.h"
#include "vcl/Dialogs.h"
#include "hal/Showavi.h"

namespace {
constexpr int kWaitKind = 6;
constexpr QChar kEscape(27);

QString Flag(bool checked) {
  return checked ? QStringLiteral("S") : QStringLiteral("N");
}
}  // namespace

void TfrmParametroGestao::dtsParamEmpresaStateChange(TObject* /*Sender*/) {
  // Posted changes that a failed save left in the change log count as an edit: they can be
  // confirmed again as they are, or cancelled, and no company load may replace them.
  const bool pending = ChangesPending();
  sbtConfirma->SetEnabled(pending);
  sbtCancela->SetEnabled(pending);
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

bool TfrmParametroGestao::ChangesPending() const {
  return Editing() || cdsParamEmpresa->ChangeCount() > 0;
}

void TfrmParametroGestao::sbtConfirmaClick(TObject* /*Sender*/) {
  vd_cdpictbem();
  vd_NrDiaAquiBem();
  vd_cdtipoforn();
  try {
    if (Editing())
      cdsParamEmpresa->Post();
    else if (cdsParamEmpresa->ChangeCount() > 0)
      SaveChanges();  // a failed save's changes, sent again as they are
  } catch (const Consiste::EResultRefused&) {
    ResolveRefusedSave();
  }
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
  SaveChanges();
}

void TfrmParametroGestao::SaveChanges() {
  const QString text = msgPadrao->Msg(QStringLiteral("Carg_Serv"));
  Showavi::ActiveShowAvi(frmParametroGestao ? frmParametroGestao->Widget() : Widget(), kWaitKind,
                         text);
  try {
    SaveToServer();
  } catch (...) {
    // Not stored: the changes stay in the change log and travel again with the next save.
    Showavi::DeactiveShowAvi();
    throw;
  }
  ChangesStored();
}

void TfrmParametroGestao::ChangesStored() {
  // The server has stored the changes: they leave the change log whatever happens to the
  // cache, or the next save would carry stale original values and be refused.
  cdsParamEmpresa->MergeChangeLog();
  loadedParamEmpresa_ = cdsParamEmpresa->Data();
  const QString cacheFailure = RefreshLocalCache();
  Showavi::DeactiveShowAvi();
  dtsParamEmpresaStateChange(dtsParamEmpresa);
  // A refresh that failed is tried again at the next save, which refreshes the same table.
  if (!cacheFailure.isEmpty())
    MessageDlg(msgPadrao->Msg(QStringLiteral("cache_n_atualizado")).arg(cacheFailure), mtWarning,
               mbOK, 0);
}

void TfrmParametroGestao::DiscardChanges() {
  cdsParamEmpresa->Cancel();
  if (cdsParamEmpresa->ChangeCount() > 0) cdsParamEmpresa->SetData(loadedParamEmpresa_);
  dtsParamEmpresaStateChange(dtsParamEmpresa);
}

void TfrmParametroGestao::sbtCancelaClick(TObject* /*Sender*/) {
  bool cancelled = false;
  if (dtsParamEmpresa->DataSet() && ChangesPending()) {
    if (msgPadrao->ShowMsg(QStringLiteral("Canc"), mtConfirmation, TMsgDlgButtons(mbYes) | mbNo,
                           0) == mrYes) {
      DiscardChanges();
      cancelled = true;
    }
  }
  // Changes still pending after a No: the strip stays locked, so that no company load can
  // replace the record and lose them.
  const bool stillPending = ChangesPending();

  const QString code = cdsParamEmpresaIDTPCALCDEPREC->AsString();
  if (TRadioButton* radio = code.isEmpty() ? rdbDepreIntegMes : MethodRadio(code))
    radio->SetChecked(true);
  // The box is not bound to the record: it goes back with it.
  if (cancelled) ShowContabeisFromRecord();

  if (!stillPending) UnlockCompanyStrip();
}

void TfrmParametroGestao::FormKeyPress(TObject* /*Sender*/, QChar& Key) {
  // Esc is a shortcut for Cancel while changes are pending; the key itself goes on to the
  // control.
  if (ChangesPending() && Key == kEscape) sbtCancela->Click();
}
