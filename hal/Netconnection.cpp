#include "hal/Netconnection.h"

#include <QtGlobal>

#include "hal/Halvorn.h"
#include "vcl/Dialogs.h"
#include "vcl/ServerList.h"
#include "vcl/SysUtils.h"

TNetConnection::TNetConnection(TComponent* owner) : TSocketConnection(owner) {
  // The host asks its user, once per run; a reconnect logs in again with what was typed.
  OnLogin = [](TSocketConnection*, bool rejected, QString& user, QString& password) {
    THostServices* services = Halvorn::HostServices();
    return services && services->ServerLogin(rejected, user, password);
  };
}

QString TNetConnection::LoginCancelledText() {
  return QStringLiteral("Conexão cancelada: é preciso entrar no servidor para usar esta tela.");
}

void TNetConnection::SetConnected(bool connected) {
  if (!connected) {
    TSocketConnection::SetConnected(false);
    return;
  }
  // The host's settings say how long to wait; without a host the component's defaults hold.
  if (THostServices* services = Halvorn::HostServices()) {
    SetConnectTimeout(services->ConnectTimeoutMs());
    SetReplyTimeout(services->ReplyTimeoutMs());
    SetUseTls(services->ServerTls() || !services->ServerCaFile().isEmpty());
    SetCaFile(services->ServerCaFile());
  }
  try {
    TSocketConnection::SetConnected(true);
  } catch (const EAbort&) {
    throw;  // a BeforeConnect handler ended the operation on purpose
  } catch (const Exception& error) {
    qWarning("hal: connecting to application server object \"%s\" at %s failed: %s",
             qUtf8Printable(ServerName()), qUtf8Printable(ServerListText(Host(), Port())),
             error.what());
    if (throwException_) throw;
    MessageDlg(error.Message(), mtError, mbOK, 0);
    Abort();
  }
}
