/*
 * Runs the module's screen inside a real host application and reads back what the host and the
 * library did. SetUp builds the host over the test server and installs the recorder, OpenScreen
 * asks the host for the screen, and OpenedScreen finds it through the library's exported symbols.
 * A destroyed screen reports to the recorder, which notes its state and passes the request to the
 * host's loader, whose result WaitForUnload polls. The library must be unmapped both before and
 * after a test.
 */
#include "ModuleTestSupport.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <typeinfo>

#include "vcl/Forms.h"
#include "host/ModuleLoader.h"

namespace moduletest {

QString RecordingHostServices::WebURL() {
  ++webUrlReads;
  cursorAtHostRead.append(Screen ? Screen->Cursor() : crDefault);
  return host;
}

int RecordingHostServices::WebPort() {
  ++webPortReads;
  return port;
}

void RecordingHostServices::AtualizaLocalCache(const QVariantList& tables) {
  cacheRefreshes.append(tables);
}

void RecordingHostServices::SetUnloadBPL(TClass screenClass, TObject* screen) {
  UnloadRequest request;
  request.screen = screen;
  request.className = screenClass ? screenClass->name() : "";
  // While the screen is destroyed it is still of its own class, with its components alive.
  request.classIsScreens = screenClass && screen && *screenClass == typeid(*screen);
  // The module's other window (the history) reports its destruction too.
  if (request.classIsScreens && screen->ClassName() == QLatin1String("TfrmParametroGestao")) {
    auto* form = static_cast<TfrmParametroGestao*>(screen);
    request.connected = form->netParametroGestao->Connected();
    request.parametersOpen = form->cdsParamEmpresa->Active();
  }
  // Read before the request goes on to the loader, so that the flag is the one in force when the
  // screen asked.
  const ModuleVariables module = LoadedModule();
  request.idCriado = module.boIdCriado && *module.boIdCriado;
  unloadRequests.append(request);
  if (loader) loader->screenDestroyed(screenClass, screen);
}

QString ModulePath() {
  return QDir(QStringLiteral(HOX_MODULES_DIR)).filePath(QStringLiteral("libhox00400.so"));
}

quint16 UnusedPort() {
  QTcpServer probe;
  // Port 0 lets the system pick a free port. Closing the probe releases it, so the number is known
  // to be unused at that moment but is not reserved.
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

int ScreenCount() {
  int count = 0;
  for (int i = 0; i < Application->ComponentCount(); ++i)
    if (Application->Components(i)->ClassName() == QLatin1String("TfrmParametroGestao")) ++count;
  return count;
}

void ModuleTest::SetUp() {
  ASSERT_FALSE(Mapped(ModulePath())) << "a previous test left the module loaded";
  host::HostSettings settings;
  settings.database = server_.DatabasePath();
  settings.modulesDir = QStringLiteral(HOX_MODULES_DIR);
  settings.serverPort = server_.Port();
  host_ = std::make_unique<host::HostApplication>(settings);
  // The recorder takes the place of the host's own services.
  services_.port = server_.Port();
  services_.loader = &host_->loader();
  Halvorn::InstallHostServices(&services_);
  host_->start();
}

void ModuleTest::TearDown() {
  // The host goes first, so that whatever is destroyed along with it still finds the recorder
  // installed.
  host_.reset();
  Halvorn::InstallHostServices(nullptr);
  Screen->SetCursor(crDefault);
  EXPECT_FALSE(Mapped(ModulePath())) << "the host left the module loaded";
}

bool ModuleTest::OpenScreen() {
  return host_->openScreen(QStringLiteral("HOX00400"));
}

ModuleVariables LoadedModule() {
  ModuleVariables variables;
  // RTLD_NOLOAD gives a handle only when the library is already mapped, so looking never loads it.
  void* handle = dlopen(QFile::encodeName(ModulePath()).constData(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return variables;
  variables.frmParametroGestao =
      static_cast<TfrmParametroGestao**>(dlsym(handle, "frmParametroGestao"));
  variables.boIdCriado = static_cast<bool*>(dlsym(handle, "boIdCriado"));
  variables.boPrimVez = static_cast<bool*>(dlsym(handle, "boPrimVez"));
  variables.stchkCont = static_cast<QString*>(dlsym(handle, "stchkCont"));
  // The host holds the module; this handle only looked the names up.
  dlclose(handle);
  return variables;
}

TfrmParametroGestao* ModuleTest::OpenedScreen() const {
  const ModuleVariables module = LoadedModule();
  // The flag decides, not the pointer: a close clears the flag at once, while the closed screen
  // lives on until the event loop destroys it.
  if (!module.boIdCriado || !*module.boIdCriado) return nullptr;
  return *module.frmParametroGestao;
}

bool ModuleTest::WaitForUnload() {
  return WaitUntil([this] { return !host_->loader().isLoaded(QStringLiteral("HOX00400")); });
}

void OpenScreenTest::SetUp() {
  ModuleTest::SetUp();
  ASSERT_TRUE(OpenScreen());
  screen_ = OpenedScreen();
  ASSERT_NE(screen_, nullptr);
  ASSERT_TRUE(WaitUntil([this] { return screen_->medEmpresa->Focused(); }));
}

void ModuleTest::LoadCompany(TfrmParametroGestao* screen, const QString& code) {
  // Focusing the code first makes the last step a real departure from the strip, even when an
  // earlier load left the focus on the check box.
  screen->medEmpresa->SetFocus();
  screen->medEmpresa->SetText(code);
  screen->dbcUtilizaPtrBaix->SetFocus();
}

}  // namespace moduletest
