#pragma once
// The running host: its data module, local cache, main window, module loader and the host
// services that modules reach through Halvorn, put together and taken apart in the right order.

#include <QString>
#include <memory>

#include "host/HostSettings.h"
#include "host/ModuleCatalog.h"

class TdtmDBGeral;

namespace host {

class HostServices;
class LocalCache;
class MainWindow;
class ModuleLoader;

class HostApplication {
 public:
  // Needs a QApplication. Opens the database (raises Exception with a message for the user
  // when it cannot), builds the main window and installs the host services.
  explicit HostApplication(const HostSettings& settings);
  ~HostApplication();
  HostApplication(const HostApplication&) = delete;
  HostApplication& operator=(const HostApplication&) = delete;

  // Shows the main window; the screen named by the --open setting opens once the event loop
  // runs.
  void start();
  // Opens the window with this name, or the first window of the module with this code; an
  // unknown one or a failure reaches the user as a message. Returns true when it opened.
  bool openScreen(const QString& code);
  // The windows that the modules found in the modules folder offer.
  const QList<ModuleEntry>& modules() const { return modules_; }
  // Asks for the current and the new password ("Alterar senha") and changes it on the
  // server; a change made is said on the status bar, and later logins of this run use it.
  void changePassword();

  const HostSettings& settings() const { return settings_; }
  MainWindow& mainWindow() { return *window_; }
  ModuleLoader& loader() { return *loader_; }
  LocalCache& cache() { return *cache_; }
  TdtmDBGeral& dataModule() { return *dataModule_; }

 private:
  HostSettings settings_;
  QList<ModuleEntry> modules_;
  struct DataModuleDeleter {
    void operator()(TdtmDBGeral* dataModule) const;
  };
  std::unique_ptr<TdtmDBGeral, DataModuleDeleter> dataModule_;
  std::unique_ptr<LocalCache> cache_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ModuleLoader> loader_;
  std::unique_ptr<HostServices> services_;
};

}  // namespace host
