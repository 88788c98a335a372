#pragma once
// The running host: its data module, local cache, main window, module loader and the host
// services that modules reach through Halvorn, put together and taken apart in the right order.

#include <QString>
#include <memory>

#include "host/HostSettings.h"

class TdtmDBGeral;

namespace host {

class HostServices;
class LocalCache;
class MainWindow;
class ModuleLoader;
class ParamHistoryWindow;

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
  // Opens the screen with this code; an unknown code or a failure reaches the user as a
  // message. Returns true when the screen opened.
  bool openScreen(const QString& code);
  // Opens the window "Histórico dos Parâmetros", or brings the open one to the front and
  // reads it again.
  void openHistory();

  const HostSettings& settings() const { return settings_; }
  MainWindow& mainWindow() { return *window_; }
  ModuleLoader& loader() { return *loader_; }
  LocalCache& cache() { return *cache_; }
  TdtmDBGeral& dataModule() { return *dataModule_; }

 private:
  HostSettings settings_;
  struct DataModuleDeleter {
    void operator()(TdtmDBGeral* dataModule) const;
  };
  std::unique_ptr<TdtmDBGeral, DataModuleDeleter> dataModule_;
  std::unique_ptr<LocalCache> cache_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<ModuleLoader> loader_;
  std::unique_ptr<HostServices> services_;
  ParamHistoryWindow* history_ = nullptr;  // owned by the application object while open
};

}  // namespace host
