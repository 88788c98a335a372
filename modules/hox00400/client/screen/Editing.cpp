// Editing the parameters through the screen's own handlers: the method radios, the
// consolidation check box, the mask example and the supplier-type lookup.

#include "hox00400/client/screen/Cli_Hox00400.h"
#include "hox00400/shared/ParametroGestaoRemote.h"

bool TfrmParametroGestao::Editing() const {
  const TDataSetState state = cdsParamEmpresa->State();
  return state == dsEdit || state == dsInsert;
}

void TfrmParametroGestao::ApplyMethodChange(const QString& code) {
  // The chosen code reaches the record only at post; here a different choice starts an edit.
  if (cdsParamEmpresaIDTPCALCDEPREC->AsString() == code) return;
  if (cdsParamEmpresa->IsEmpty())
    cdsParamEmpresa->Insert();
  else
    cdsParamEmpresa->Edit();
}

void TfrmParametroGestao::PlainMethodChosen(const QString& code) {
  lblNRDIAAQUIBEM->SetEnabled(false);
  dbeNRDIAAQUIBEM->SetEnabled(rdbAvaliaAquisiMesInici->Checked());
  dbeNRDIAAQUIBEM->SetColor(clBtnFace);
  dbeNRDIAAQUIBEM->SetText(QString());
  ApplyMethodChange(code);
}

void TfrmParametroGestao::rdbDepreIntegMesClick(TObject* /*Sender*/) {
  PlainMethodChosen(QStringLiteral("1"));
}

void TfrmParametroGestao::rdbDeprProporMesClick(TObject* /*Sender*/) {
  PlainMethodChosen(QStringLiteral("2"));
}

void TfrmParametroGestao::rdbDepMesSegClick(TObject* /*Sender*/) {
  PlainMethodChosen(QStringLiteral("4"));
}

void TfrmParametroGestao::rdbAvaliaAquisiMesIniciClick(TObject* /*Sender*/) {
  lblNRDIAAQUIBEM->SetEnabled(true);
  dbeNRDIAAQUIBEM->SetEnabled(true);
  dbeNRDIAAQUIBEM->SetColor(clInfoBk);
  dbeNRDIAAQUIBEM->SetFocus();
  ApplyMethodChange(QStringLiteral("3"));
}

void TfrmParametroGestao::rdbAvaliaAquisiMesIniciExit(TObject* /*Sender*/) {
  // During an edit the user is led from the radio to its day.
  if (Editing()) dbeNRDIAAQUIBEM->SetFocus();
}

void TfrmParametroGestao::chkContabeisClick(TObject* /*Sender*/) {
  // The box is not bound to the record: without this edit a change of the flag alone would
  // leave nothing to confirm. While a load sets the box, stchkCont holds it back.
  if (cdsParamEmpresa->State() == dsBrowse && stchkCont.isEmpty()) cdsParamEmpresa->Edit();
}

void TfrmParametroGestao::dbeCDPICTBEMEnter(TObject* /*Sender*/) {
  lblMaskexemplo->SetEnabled(true);
}

void TfrmParametroGestao::dbeCDPICTBEMExit(TObject* /*Sender*/) {
  lblMaskexemplo->SetEnabled(false);
}

void TfrmParametroGestao::btpTipoFornBeforePesq(TObject* /*Sender*/, bool& /*Flag*/) {
  LoadFromServer(cdsTipoForn, QString::fromLatin1(hox00400::remote::kGetTipoForn),
                 {QString(), QStringLiteral("T")});
  if (cdsParamEmpresa->IsEmpty())
    cdsParamEmpresa->Insert();
  else
    cdsParamEmpresa->Edit();
}

void TfrmParametroGestao::btpTipoFornAfterPesq(TObject* /*Sender*/) {
  // The code first: writing it clears the name.
  dbeTipoFornec->SetText(cdsTipoFornCDTIPOFORN->AsString());
  edtNMRAZSOCFORN->SetText(cdsTipoFornNMTIPOFORN->AsString());
}

void TfrmParametroGestao::dbeTipoFornecChange(TObject* /*Sender*/) {
  edtNMRAZSOCFORN->SetText(QString());
}
