// The screen's creation, activation, key-down, close and destruction, and the connection to
// the application server that lives as long as the screen.

#include <typeinfo>

#include "hal/Halvorn.h"
#include "hox00400/client/screen/Cli_Hox00400.h"
#include "hox00400/shared/ParametroGestaoRemote.h"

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
