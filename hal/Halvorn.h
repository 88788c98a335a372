#pragma once
// The host's services as the modules see them. Each call goes to the host services that the
// host (or a test) installed at start-up; calling one with none installed raises Exception.

#include <QString>
#include <QVariant>

#include "vcl/Classes.h"
#include "hal/HalExport.h"

// What a host offers its modules.
class HAL_EXPORT THostServices {
 public:
  virtual ~THostServices();
  virtual QString WebURL() = 0;  // host name of the application server
  virtual int WebPort() = 0;     // its TCP port
  // Refreshes the host's local copy of each table named in the list (QStrings). Raises when
  // a refresh fails.
  virtual void AtualizaLocalCache(const QVariantList& tables) = 0;
  // A module's screen is being destroyed: the host may unload the module once control is
  // back in its event loop.
  virtual void SetUnloadBPL(TClass screenClass, TObject* screen) = 0;
  // How long a connection to the application server waits to connect and for each reply.
  virtual int ConnectTimeoutMs();
  virtual int ReplyTimeoutMs();
  // Whether the connection speaks TLS, and the file of the authorities that may sign the
  // server's certificate (empty: the system's).
  virtual bool ServerTls();
  virtual QString ServerCaFile();
  // The user and password for a server that requires a login; `rejected` when the server
  // refused the last ones. False when the user gave up (or no one can be asked).
  virtual bool ServerLogin(bool rejected, QString& user, QString& password);
  // Shows `text` on the host's status bar; the empty text clears it. Does nothing by default.
  virtual void MostraStatus(const QString& text);
};

namespace Halvorn {
// Installs the services (not owned); nullptr removes them.
HAL_EXPORT void InstallHostServices(THostServices* services);
HAL_EXPORT THostServices* HostServices();

HAL_EXPORT QString WebURL();
HAL_EXPORT int WebPort();
HAL_EXPORT void AtualizaLocalCache(const QVariantList& tables);
HAL_EXPORT void SetUnloadBPL(TClass screenClass, TObject* screen);
// Without host services installed, the text goes nowhere.
HAL_EXPORT void MostraStatus(const QString& text);
}  // namespace Halvorn
