#pragma once
// What the module's tests share: the real host (main window, MDI area, data module, module
// loader) over a real application server on a loopback port, with the host's services and the
// dialogs replaced by recorders, and access to the loaded module's exported variables.

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <string>

#include "hox00400/client/screen/Cli_Hox00400.h"
#include "hal/Halvorn.h"
#include "host/HostApplication.h"
#include "common/LibraryMapped.h"
#include "support/LocalAppServer.h"
#include "common/QtPrinters.h"
#include "common/RecordingDialogs.h"
#include "common/WaitUntil.h"

namespace moduletest {

// The host's services as the module reaches them through Halvorn. Records what the module
// asks; the unload requests go on to the host's module loader when one is set, as in the real
// host.
class RecordingHostServices : public THostServices {
 public:
  // What the screen looked like when its destruction asked for the unload.
  struct UnloadRequest {
    TObject* screen = nullptr;
    std::string className;        // the class passed, as the compiler names it
    bool classIsScreens = false;  // the class passed is the screen's own class
    bool connected = false;       // netParametroGestao still connected
    bool parametersOpen = false;  // cdsParamEmpresa open
    bool idCriado = false;        // boIdCriado at that moment
  };

  QString WebURL() override;
  int WebPort() override;
  void AtualizaLocalCache(const QVariantList& tables) override;
  void SetUnloadBPL(TClass screenClass, TObject* screen) override;

  QString host = QStringLiteral("127.0.0.1");
  int port = 0;
  int webUrlReads = 0;
  int webPortReads = 0;
  QList<int> cursorAtHostRead;  // Screen->Cursor() each time the host was read
  QList<QVariantList> cacheRefreshes;
  QList<UnloadRequest> unloadRequests;
  host::ModuleLoader* loader = nullptr;
};

// The module's exported variables while it is loaded.
struct ModuleVariables {
  TfrmParametroGestao** frmParametroGestao = nullptr;
  bool* boIdCriado = nullptr;
  bool* boPrimVez = nullptr;
  QString* stchkCont = nullptr;
};

// The exported variables of the module as it is loaded now (resolved on each call, since a
// reload may map it elsewhere); all null while it is not loaded.
ModuleVariables LoadedModule();
// The module's file as the host loads it.
QString ModulePath();
// A loopback port on which nothing listens.
quint16 UnusedPort();
// The screens of the module that the application object owns.
int ScreenCount();

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the screen the way the host's menu does; true when IniProc ran to its end.
  bool OpenScreen();
  // The open screen: frmParametroGestao while boIdCriado holds, else nullptr.
  TfrmParametroGestao* OpenedScreen() const;
  // Waits until the host has unloaded the module.
  bool WaitForUnload();
  // Types the company code and goes on to the first check box, as a user does: leaving the
  // company strip runs the company load (panEmpresaExit), whose exception comes out here.
  static void LoadCompany(TfrmParametroGestao* screen, const QString& code);

  LocalAppServer server_;
  RecordingDialogs dialogs_;
  RecordingHostServices services_;
  std::unique_ptr<host::HostApplication> host_;
};

// The screen opened as the host's menu opens it, with the focus on the company code where the
// first activation puts it, as the user finds it.
class OpenScreenTest : public ModuleTest {
 protected:
  void SetUp() override;

  TfrmParametroGestao* screen_ = nullptr;
};

}  // namespace moduletest
