#pragma once
// The host's services as its modules reach them through Halvorn: the application server's
// location from the settings, the local cache refresh, the unload of a module whose screen is
// gone. The method names are those of the interface the modules call.

#include <QString>
#include <functional>
#include <optional>

#include "hal/Halvorn.h"
#include "host/HostSettings.h"
#include "host/LoginDialog.h"

namespace host {

class LocalCache;
class ModuleLoader;

class HostServices : public THostServices {
 public:
  using StatusSink = std::function<void(const QString&)>;
  // Asks the user to log in (the user name to offer, whether the last ones were refused).
  using LoginPrompt = std::function<std::optional<Credentials>(const QString& user, bool rejected)>;

  // `showStatus` puts a text on the main window's status bar; `prompt` defaults to the
  // login dialog over the active window.
  HostServices(const HostSettings& settings, LocalCache& cache, ModuleLoader& loader,
               StatusSink showStatus, LoginPrompt prompt = {});

  QString WebURL() override;
  int WebPort() override;
  // Reads the named tables again; says so on the status bar ("Dados locais atualizados.").
  // A failure raises Exception to the module and changes no copy.
  void AtualizaLocalCache(const QVariantList& tables) override;
  void SetUnloadBPL(TClass screenClass, TObject* screen) override;
  int ConnectTimeoutMs() override;
  int ReplyTimeoutMs() override;
  bool ServerTls() override;
  QString ServerCaFile() override;
  // The credentials typed in this run when there are some and the server did not refuse
  // them; else asks the user (offering the remembered user name) and remembers the name in
  // the settings file. The password stays in memory only.
  bool ServerLogin(bool rejected, QString& user, QString& password) override;
  void MostraStatus(const QString& text) override;
  // The user whose password a change of password is for: the one logged in during this run,
  // else the remembered one.
  QString CurrentUser() const;
  // The user's password changed on the server: a reconnect logs in with the new one.
  void PasswordChanged(const QString& user, const QString& password);

 private:
  const HostSettings& settings_;
  LocalCache& cache_;
  ModuleLoader& loader_;
  StatusSink showStatus_;
  LoginPrompt prompt_;
  std::optional<Credentials> typed_;
  QString rememberedUser_;
};

}  // namespace host
