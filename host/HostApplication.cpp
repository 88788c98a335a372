#include "host/HostApplication.h"

#include <QTimer>

#include "hal/Dbgeral.h"
#include "host/ChangePasswordDialog.h"
#include "host/HostServices.h"
#include "host/LocalCache.h"
#include "host/MainWindow.h"
#include "host/ModuleCatalog.h"
#include "host/ModuleLoader.h"
#include "host/PasswordChange.h"
#include "vcl/Forms.h"
#include "vcl/SysUtils.h"

namespace host {
namespace {

void reportToUser(const std::exception& error) {
  Application->HandleException(error);
}

}  // namespace

// The data module is released through its own Free() instead of delete, so the unique_ptr needs
// this deleter.
void HostApplication::DataModuleDeleter::operator()(TdtmDBGeral* dataModule) const {
  dataModule->Free();
}

HostApplication::HostApplication(const HostSettings& settings)
    : settings_(settings), modules_(scanModules(settings.modulesDir)) {
  InitializeVcl();
  dataModule_.reset(new TdtmDBGeral(nullptr, settings_.database));
  cache_ = std::make_unique<LocalCache>(dataModule_->DbConnection(), moduleCacheTables(modules_));
  const bool several = serverListText(settings_).contains(QLatin1Char(','));
  window_ = std::make_unique<MainWindow>(
      modules_, QStringLiteral("%1 %2 · Banco %3")
                    .arg(several ? QStringLiteral("Servidores") : QStringLiteral("Servidor"),
                         serverListText(settings_), dataModule_->Location().displayText()));
  loader_ = std::make_unique<ModuleLoader>(settings_.modulesDir, Application, reportToUser);
  services_ = std::make_unique<HostServices>(
      settings_, *cache_, *loader_, [this](const QString& text) { window_->showStatus(text); });
  Halvorn::InstallHostServices(services_.get());
  Application->SetTitle(QStringLiteral(HOX_APPLICATION_TITLE));
  Application->SetMainWindow(window_.get());
  Application->SetMdiArea(window_->mdiArea());
  QObject::connect(window_.get(), &MainWindow::openRequested, window_.get(),
                   [this](const ModuleEntry& module) { loader_->open(module); });
  QObject::connect(window_.get(), &MainWindow::passwordChangeRequested, window_.get(),
                   [this] { changePassword(); });
}

void HostApplication::changePassword() {
  QString changedFor;
  QString changedTo;
  ChangePasswordDialog dialog(
      services_->CurrentUser(),
      [&](const QString& user, const QString& current, const QString& replacement) {
        std::optional<QString> refusal =
            changeServerPassword(settings_, user, current, replacement);
        // The values are kept only once the server has agreed; the dialog has emptied its password
        // fields by the time exec() returns.
        if (!refusal) {
          changedFor = user;
          changedTo = replacement;
        }
        return refusal;
      },
      window_.get());
  if (dialog.exec() != QDialog::Accepted) return;
  services_->PasswordChanged(changedFor, changedTo);
  changedTo.fill(QLatin1Char('\0'));
  window_->showStatus(QStringLiteral("Senha do usuário %1 alterada.").arg(changedFor));
}

HostApplication::~HostApplication() {
  // Screens go first, while the services and the MDI area they use still exist.
  loader_->unloadAll();
  // Withdrawn before services_ is destroyed, so that Halvorn is not left with a pointer to a dead
  // object.
  Halvorn::InstallHostServices(nullptr);
  Application->SetMdiArea(nullptr);
  Application->SetMainWindow(nullptr);
}

void HostApplication::start() {
  window_->show();
  if (!settings_.openCode.isEmpty())
    QTimer::singleShot(0, window_.get(), [this] { openScreen(settings_.openCode); });
}

bool HostApplication::openScreen(const QString& code) {
  const ModuleEntry* module = findModuleWindow(modules_, code);
  if (!module) {
    reportToUser(Exception(QStringLiteral("A tela \"%1\" não existe neste sistema.").arg(code)));
    return false;
  }
  return loader_->open(*module);
}

}  // namespace host
