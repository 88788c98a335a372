#pragma once
// Unit Cli_Hox00400: the asset-management parameter screen "Parâmetros Gestão de Ativos"
// (HOX00400), the procedure that opens it and the module-wide variables.
//
// One class holds the screen's whole behaviour; its handlers are named after the component
// and the event. Their code is split by subject: the lifecycle and the connection in
// module/, the record sets, queries and remote calls in data/, the layout and the handlers of
// company selection, editing, validation and confirm/cancel in screen/.

#include <QString>
#include <QVariant>

#include "hal/Adoibquery.h"
#include "hal/Btnpesquisa.h"
#include "hal/Buttonflat.h"
#include "vcl/DB.h"
#include "vcl/DBClient.h"
#include "vcl/DBCtrls.h"
#include "vcl/ExtCtrls.h"
#include "hal/Frmrotgeral.h"
#include "vcl/Mask.h"
#include "hal/Netconnection.h"
#include "vcl/StdCtrls.h"
#include "hox00400/client/Hox00400Export.h"

class HOX00400_EXPORT TfrmParametroGestao : public TfrmRotiGeral {
 public:
  explicit TfrmParametroGestao(TComponent* AOwner);

  // Company strip.
  TPanel* panEmpresa;
  TLabel* lblEmpresa;
  TMaskEdit* medEmpresa;
  TBtnPesquisa* btpEmpresa;
  TEdit* edtEmpresa;
  // General parameters.
  TGroupBox* grbParamGerais;
  TDBCheckBox* dbcUtilizaPtrBaix;
  TLabel* lblMascClassBem;
  TDBEdit* dbeCDPICTBEM;
  TLabel* lblMaskexemplo;
  TLabel* lblValorMinDepre;
  TDBEdit* dbeVRMINDEPBEM;
  TDBCheckBox* dbcAgrupaItem;
  TLabel* lblCodTipoforn;
  TDBEdit* dbeTipoFornec;
  TBtnPesquisa* btpTipoForn;
  TEdit* edtNMRAZSOCFORN;
  // Depreciation method.
  TGroupBox* gpbCalcDepre;
  TRadioButton* rdbDepreIntegMes;
  TRadioButton* rdbDeprProporMes;
  TRadioButton* rdbAvaliaAquisiMesInici;
  TLabel* lblNRDIAAQUIBEM;
  TDBEdit* dbeNRDIAAQUIBEM;
  TRadioButton* rdbDepMesSeg;
  // Accounting.
  TGroupBox* GroupBox1;
  TCheckBox* chkContabeis;
  // This screen's own Cancel button, below Confirm.
  TButtonFlat* sbtCancela;

  // Application-server connection.
  TNetConnection* netParametroGestao;
  // The company parameter record and its fields, in order.
  TClientDataSet* cdsParamEmpresa;
  TStringField* cdsParamEmpresaCDEMPRESA;
  TStringField* cdsParamEmpresaCDTIPOFORN;
  TStringField* cdsParamEmpresaCDPICTBEM;
  TFloatField* cdsParamEmpresaVRMINDEPBEM;
  TStringField* cdsParamEmpresaIDTPCALCDEPREC;
  TStringField* cdsParamEmpresaNRDIAAQUIBEM;
  TStringField* cdsParamEmpresaNMEMPRESA;
  TStringField* cdsParamEmpresaNMTIPOFORN;
  TStringField* cdsParamEmpresaIDAGRUPCONTATIV;
  TStringField* cdsParamEmpresaIDUSAPTRBAIX;
  TStringField* cdsParamEmpresaIDAGRUPAITEM;
  TDataSource* dtsParamEmpresa;
  // Supplier types and the mask-in-use counter.
  TClientDataSet* cdsTipoForn;
  TStringField* cdsTipoFornCDTIPOFORN;
  TStringField* cdsTipoFornNMTIPOFORN;
  TDataSource* dtsTipoForn;
  TClientDataSet* cdsMaskJaCad;
  TFloatField* cdsMaskJaCadCONTADOR;
  // The user's right on the company being checked: "consultar" or "alterar".
  TClientDataSet* cdsDireitos;
  TStringField* cdsDireitosCDEMPRESA;
  TStringField* cdsDireitosIDDIREITO;
  // Company queries on the host's database connection.
  TADOIBQuery* qryPesqEmpresa;
  TADOIBStringField* qryPesqEmpresaCDEMPRESA;
  TADOIBStringField* qryPesqEmpresaNMEMPRESA;
  TDataSource* dtsPesqEmpresa;
  TADOIBQuery* qryVd_Empresa;
  TADOIBStringField* qryVd_EmpresaCDEMPRESA;
  TADOIBStringField* qryVd_EmpresaNMEMPRESA;

  // Lifecycle and connection.
  void FormCreate(TObject* Sender) override;
  void FormActivate(TObject* Sender);
  void FormKeyDown(TObject* Sender, quint16& Key, TShiftState Shift) override;
  // Asks before a close that would lose pending changes: Sim confirms them (and closes only
  // once they are stored), Não discards them, Cancelar keeps the screen open.
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormClose(TObject* Sender, TCloseAction& Action) override;
  void FormDestroy(TObject* Sender) override;
  void NetConnection1BeforeConnect(TObject* Sender);

  // Company selection and loading.
  void medEmpresaChange(TObject* Sender);
  void btpEmpresaBeforePesq(TObject* Sender, bool& Flag);
  void btpEmpresaAfterPesq(TObject* Sender);
  void vd_cdempresa();
  void panEmpresaExit(TObject* Sender);

  // Editing.
  void rdbDepreIntegMesClick(TObject* Sender);
  void rdbDeprProporMesClick(TObject* Sender);
  void rdbAvaliaAquisiMesIniciClick(TObject* Sender);
  void rdbAvaliaAquisiMesIniciExit(TObject* Sender);
  void rdbDepMesSegClick(TObject* Sender);
  void chkContabeisClick(TObject* Sender);
  void dbeCDPICTBEMEnter(TObject* Sender);
  void dbeCDPICTBEMExit(TObject* Sender);
  void btpTipoFornBeforePesq(TObject* Sender, bool& Flag);
  void btpTipoFornAfterPesq(TObject* Sender);
  void dbeTipoFornecChange(TObject* Sender);

  // Validation and key filters.
  void vd_cdpictbem();
  void vd_NrDiaAquiBem();
  void vd_cdtipoforn();
  void dbeTipoFornecExit(TObject* Sender);
  void dbeCDPICTBEMKeyPress(TObject* Sender, QChar& Key);
  void dbeNRDIAAQUIBEMKeyPress(TObject* Sender, QChar& Key);
  void dbeTipoFornecKeyPress(TObject* Sender, QChar& Key);
  void dbeVRMINDEPBEMKeyPress(TObject* Sender, QChar& Key);

  // Confirm, cancel and save.
  void dtsParamEmpresaStateChange(TObject* Sender);
  void sbtConfirmaClick(TObject* Sender);
  void cdsParamEmpresaBeforePost(TDataSet* DataSet);
  void cdsParamEmpresaAfterPost(TDataSet* DataSet);
  void sbtCancelaClick(TObject* Sender);
  void FormKeyPress(TObject* Sender, QChar& Key) override;

 private:
  // Building the screen (screen/Layout*.cpp, data/*.cpp).
  void CreateLayout();
  void CreateCompanyStrip();
  void CreateGeneralParameters();
  void CreateDepreciationMethod();
  void CreateAccounting();
  void CreateButtons();
  void CreateMessageTable();
  void CreateConnection();
  void CreateRecordSets();
  void CreateCompanyQueries();

  // The one path of every remote call: the method by name with its arguments, the result
  // through the result check, the data packet returned (data/RemoteCalls.cpp).
  QVariant CallServer(const QString& method, const QVariantList& arguments, TResend resend);
  // A remote call that reads: its data packet replaces the content of `target`.
  void LoadFromServer(TClientDataSet* target, const QString& method, const QVariantList& arguments);
  // Sends the change log of the parameter record.
  void SaveToServer();
  // Asks the host to refresh its cache of the parameter table; the failure's message, or
  // empty when it worked.
  QString RefreshLocalCache();

  // The method change rule: starts an edit when the radio's code differs from the stored one.
  void ApplyMethodChange(const QString& code);
  // The three plain method radios' shared handling.
  void PlainMethodChosen(const QString& code);
  // The radio of a method code, "1" to "4"; nullptr for any other code.
  TRadioButton* MethodRadio(const QString& code) const;
  // True while the parameter record is in edit or insert state.
  bool Editing() const;
  // True while the record is being edited or holds posted changes not yet stored.
  bool ChangesPending() const;
  // Sets chkContabeis from the record's IDAGRUPCONTATIV without starting an edit.
  void ShowContabeisFromRecord();
  // The save of the posted changes, with the wait display: sends the change log and, once
  // the server has stored it, completes it with ChangesStored.
  void SaveChanges();
  // Completes a save that the server stored: merges the change log, refreshes the host's
  // cache (a failure reported on its own), hides the wait display and runs the state rule.
  void ChangesStored();
  // Throws away the edit and the posted changes: the record as last loaded or stored.
  void DiscardChanges();
  // A save the server refused: a rule's refusal shows its message; when another user has
  // changed the record as well (or alone), lists the other user's changes and asks whether
  // to load the record as it is now (a Não ends Confirm with the changes pending); a refusal
  // that says no kind is raised again (screen/SaveConflict.cpp).
  void ResolveRefusedSave();
  // The read-only state of a company the user may only read: no control of the parameters
  // starts an edit, and the reason is on the status bar; or the screen as the parameters'
  // controls left it (screen/ReadOnly.cpp).
  void ShowReadOnly(bool readOnly);
  // True while the loaded company is shown read-only.
  bool ReadOnly() const { return readOnly_; }
  // Confirm as its button runs it, for a close; true when the changes were stored.
  bool SaveBeforeClose();
  // Locks or unlocks the company strip.
  void LockCompanyStrip();
  void UnlockCompanyStrip();
  // Ends the running operation with the message of the key, focusing `control` first.
  [[noreturn]] void Reject(const QString& key, TWinControl* control);

  // The parameter record as last loaded from the server or stored there: what Cancel goes
  // back to, and what a refused save compares the stored record with.
  QVariant loadedParamEmpresa_;
  bool readOnly_ = false;
  // How many refused saves the user answered by loading the record as it is stored now.
  int reloadsAfterRefusal_ = 0;
};

// Module-wide variables.
extern HOX00400_EXPORT TfrmParametroGestao* frmParametroGestao;
extern HOX00400_EXPORT bool boIdCriado;
extern HOX00400_EXPORT bool boPrimVez;
extern HOX00400_EXPORT QString stchkCont;

// Creates the screen, or brings the one that exists to the front.
HOX00400_EXPORT void CriaParametroGestao();

// The unit's initialization and finalization; each runs once per load of the module.
void Cli_Hox00400_Initialization();
void Cli_Hox00400_Finalization();
