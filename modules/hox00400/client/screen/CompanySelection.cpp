// Choosing a company: typing or looking up its code, the check against table EMPRESA and of
// the user's right on it, and the load of its parameter record and mask-in-use counter from
// the application server.

#include "hal/Consiste.h"
#include "hal/Showavi.h"
#include "hox00400/client/screen/Cli_Hox00400.h"
#include "hox00400/shared/ParametroGestaoRemote.h"
#include "vcl/Forms.h"

namespace {
constexpr int kWaitKind = 6;
}

void TfrmParametroGestao::medEmpresaChange(TObject* /*Sender*/) {
  edtEmpresa->SetText(QString());
  edtNMRAZSOCFORN->SetText(QString());
  dbeTipoFornec->SetText(QString());
  dbeCDPICTBEM->SetText(QString());
  dbeVRMINDEPBEM->SetText(QString());
  dbeNRDIAAQUIBEM->SetText(QString());
}

void TfrmParametroGestao::btpEmpresaBeforePesq(TObject* /*Sender*/, bool& /*Flag*/) {
  // Every lookup lists the companies as they are now.
  qryPesqEmpresa->Close();
  qryPesqEmpresa->Open();
}

void TfrmParametroGestao::btpEmpresaAfterPesq(TObject* /*Sender*/) {
  // The code first: writing it clears the name.
  medEmpresa->SetText(qryPesqEmpresaCDEMPRESA->AsString());
  edtEmpresa->SetText(qryPesqEmpresaNMEMPRESA->AsString());
  // The lookup button takes no focus, so it is reached from outside the strip too. The
  // chosen company is loaded when the focus leaves the strip: it must be there now, or the
  // record still loaded would be edited and saved under the chosen code.
  medEmpresa->SetFocus();
}

void TfrmParametroGestao::vd_cdempresa() {
  try {
    if (Consiste::EmptyString(medEmpresa->Text()))
      Consiste::MensErro(msgPadrao->Msg(QStringLiteral("cdempresa_inf")), true);
    medEmpresa->SetText(Consiste::Ajusta(medEmpresa->Text(), 2));
    qryVd_Empresa->Close();
    qryVd_Empresa->ParamByName(QStringLiteral("P_CDEMPRESA"))->SetValue(medEmpresa->Text());
    qryVd_Empresa->Open();
    if (qryVd_Empresa->IsEmpty())
      Consiste::MensErro(msgPadrao->Msg(QStringLiteral("cdempresa_n_cad")), true);
    // The server refuses a company the user may not read with its own message, shown as
    // the check's own refusals are, and tells the right on one the user may.
    try {
      LoadFromServer(cdsDireitos, QStringLiteral("GetDireitos"), {medEmpresa->Text()});
    } catch (const Consiste::EResultRefused& refusal) {
      Consiste::MensErro(refusal.Message(), true);
    }
    edtEmpresa->SetText(qryVd_EmpresaNMEMPRESA->AsString());
  } catch (...) {
    medEmpresa->SetFocus();
    throw;
  }
}

void TfrmParametroGestao::panEmpresaExit(TObject* /*Sender*/) {
  vd_cdempresa();
  dbeTipoFornec->SetText(QString());

  try {
    Showavi::ActiveShowAvi(Application->MainWindow(), kWaitKind);
    LoadFromServer(cdsParamEmpresa, QString::fromLatin1(hox00400::remote::kGetEmpresa),
                   {medEmpresa->Text()});
    loadedParamEmpresa_ = cdsParamEmpresa->Data();
    // The record shown is now this company's: so is what the user may do with it.
    ShowReadOnly(cdsDireitosIDDIREITO->AsString() != QLatin1String("alterar"));
    // The loaded record replaced any changes that were pending.
    dtsParamEmpresaStateChange(dtsParamEmpresa);
    ShowContabeisFromRecord();
    Showavi::DeactiveShowAvi();
  } catch (...) {
    Showavi::DeactiveShowAvi();
    throw;
  }

  try {
    Showavi::ActiveShowAvi(Application->MainWindow(), kWaitKind);
    LoadFromServer(cdsMaskJaCad, QString::fromLatin1(hox00400::remote::kGetMaskJaCad),
                   {medEmpresa->Text()});
    Showavi::DeactiveShowAvi();
  } catch (...) {
    Showavi::DeactiveShowAvi();
    throw;
  }

  if (cdsParamEmpresa->IsEmpty()) {
    edtNMRAZSOCFORN->SetText(QString());
    lblNRDIAAQUIBEM->SetEnabled(false);
    dbeNRDIAAQUIBEM->SetEnabled(rdbAvaliaAquisiMesInici->Checked());
    dbeNRDIAAQUIBEM->SetColor(clBtnFace);
  } else {
    // The supplier code before its name: writing the code clears the name.
    dbeTipoFornec->SetText(cdsParamEmpresaCDTIPOFORN->AsString());
    edtNMRAZSOCFORN->SetText(cdsParamEmpresaNMTIPOFORN->AsString());
    dbeVRMINDEPBEM->SetText(cdsParamEmpresaVRMINDEPBEM->AsString());
    dbeCDPICTBEM->SetText(cdsParamEmpresaCDPICTBEM->AsString());
    if (TRadioButton* radio = MethodRadio(cdsParamEmpresaIDTPCALCDEPREC->AsString())) {
      radio->SetChecked(true);
    } else {
      for (TRadioButton* each :
           {rdbDepreIntegMes, rdbDeprProporMes, rdbAvaliaAquisiMesInici, rdbDepMesSeg})
        each->SetChecked(false);
    }
  }

  // A mask already used to code the company's asset classifications may no longer change.
  const double inUse = cdsMaskJaCad->IsEmpty() ? 0.0 : cdsMaskJaCadCONTADOR->AsFloat();
  if (inUse == 0.0) {
    dbeCDPICTBEM->SetEnabled(true);
    dbeCDPICTBEM->SetColor(clWindow);
  } else {
    dbeCDPICTBEM->SetEnabled(false);
    dbeCDPICTBEM->SetColor(clBtnFace);
  }
}

void TfrmParametroGestao::ShowContabeisFromRecord() {
  // Setting the box from the record must not start an edit through its click handler.
  stchkCont = QStringLiteral("S");
  try {
    chkContabeis->SetChecked(cdsParamEmpresaIDAGRUPCONTATIV->AsString() == QLatin1String("S"));
  } catch (...) {
    stchkCont.clear();
    throw;
  }
  stchkCont.clear();
}

TRadioButton* TfrmParametroGestao::MethodRadio(const QString& code) const {
  if (code == QLatin1String("1")) return rdbDepreIntegMes;
  if (code == QLatin1String("2")) return rdbDeprProporMes;
  if (code == QLatin1String("3")) return rdbAvaliaAquisiMesInici;
  if (code == QLatin1String("4")) return rdbDepMesSeg;
  return nullptr;
}
