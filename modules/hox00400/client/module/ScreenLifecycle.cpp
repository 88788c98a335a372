// The screen's creation, activation, key-down, close and destruction, and the connection to
// the application server that lives as long as the screen.

#include <typeinfo>

#include "hal/Halvorn.h"
#include "hox00400/client/screen/Cli_Hox00400.h"
#include "hox00400/shared/ParametroGestaoRemote.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"

void TfrmParametroGestao::CreateConnection() {
  netParametroGestao = new TNetConnection(this);
  netParametroGestao->SetName(QStringLiteral("netParametroGestao"));
  netParametroGestao->SetServerName(QString::fromLatin1(hox00400::remote::kServerName));
  netParametroGestao->SetThrowException(false);
  netParametroGestao->BeforeConnect = [this](TObject* sender) {
    NetConnection1BeforeConnect(sender);
  };
}

void TfrmParametroGestao::FormCreate(TObject* Sender) {
  TfrmRotiGeral::FormCreate(Sender);
  boPrimVez = true;
  // A failed connect ends the creation here, with its own error: the record set is not
  // created and the screen does not open.
  netParametroGestao->SetConnected(true);
  cdsParamEmpresa->CreateDataSet();
  loadedParamEmpresa_ = cdsParamEmpresa->Data();
}

void TfrmParametroGestao::NetConnection1BeforeConnect(TObject* /*Sender*/) {
  // Read anew before every connect, so that a changed setting applies from the next one.
  netParametroGestao->SetHost(Halvorn::WebURL());
  netParametroGestao->SetPort(Halvorn::WebPort());
}

void TfrmParametroGestao::FormActivate(TObject* /*Sender*/) {
  if (!boPrimVez) return;
  medEmpresa->SetFocus();
  boPrimVez = false;
}

void TfrmParametroGestao::FormKeyDown(TObject* Sender, quint16& Key, TShiftState Shift) {
  sbtCancel->SetEnabled(true);
  TfrmRotiGeral::FormKeyDown(Sender, Key, Shift);
}

void TfrmParametroGestao::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
  // Closing must not lose what the user typed: the screen asks first.
  if (!ChangesPending()) return;
  switch (msgPadrao->ShowMsg(QStringLiteral("alteracoes_pendentes"), mtConfirmation,
                             TMsgDlgButtons(mbYes) | mbNo | mbCancel, 0)) {
    case mrYes:
      CanClose = SaveBeforeClose();
      break;
    case mrNo:
      DiscardChanges();
      break;
    default:
      CanClose = false;
  }
}

bool TfrmParametroGestao::SaveBeforeClose() {
  const int reloads = reloadsAfterRefusal_;
  try {
    sbtConfirma->Click();
  } catch (const std::exception& error) {
    // A check or the server refused: the user reads why, the screen stays with the changes.
    Application->HandleException(error);
    return false;
  }
  // A refusal answered by loading the record as it is now stored nothing of the user's.
  return !ChangesPending() && reloads == reloadsAfterRefusal_;
}

void TfrmParametroGestao::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/) {
  // The status bar's read-only notice belongs to this screen.
  ShowReadOnly(false);
  netParametroGestao->SetConnected(false);
  boIdCriado = false;
  Release();
}

void TfrmParametroGestao::FormDestroy(TObject* /*Sender*/) {
  Halvorn::SetUnloadBPL(&typeid(TfrmParametroGestao), this);
}
