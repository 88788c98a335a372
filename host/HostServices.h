#pragma once
// The host's services as its modules reach them through Halvorn: the application server's
// location from the settings, the local cache refresh, the unload of a module whose screen is
// gone. The method names are those of the interface the modules call.

#include <QString>
#include <functional>

#include "Halvorn.h"
#include "HostSettings.h"

namespace host {

class LocalCache;
class ModuleLoader;

class HostServices : public THostServices {
 public:
  using StatusSink = std::function<void(const QString&)>;

  // `showStatus` puts a text on the main window's status bar.
  HostServices(const HostSettings& settings, LocalCache& cache, ModuleLoader& loader,
               StatusSink showStatus);

  QString WebURL() override;
  int WebPort() override;
  // Reads the named tables again; says so on the status bar ("Cache local atualizado:
  // PARAMEMPRESA"). A failure raises Exception to the module and changes no copy.
  void AtualizaLocalCache(const QVariantList& tables) override;
  void SetUnloadBPL(TClass screenClass, TObject* screen) override;
  int ConnectTimeoutMs() override;
  int ReplyTimeoutMs() override;

 private:
  const HostSettings& settings_;
  LocalCache& cache_;
  ModuleLoader& loader_;
  StatusSink showStatus_;
};

}  // namespace host
