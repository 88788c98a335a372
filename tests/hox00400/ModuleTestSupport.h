#pragma once
// What the module's tests share: the real host (main window, MDI area, data module, module
// loader) over a real application server on a loopback port, with the host's services and the
// dialogs replaced by recorders, and access to the loaded module's exported variables.

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "Cli_Hox00400.h"
#include "Dialogs.h"
#include "Halvorn.h"
#include "HostApplication.h"
#include "LocalAppServer.h"

inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace moduletest {

// Records every dialog and answers with the next scripted button (mrOk when none is left), so
// that no test waits for a person. `onShow` runs while a dialog "is shown".
class RecordingDialogs : public TDialogService {
 public:
  struct Shown {
    QString text;
    TMsgDlgType type;
  };
  int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                 int helpContext) override;

  QList<Shown> shown;
  QList<int> answers;
  std::function<void()> onShow;
};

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
// Whether the library at `path` is mapped into the process (RTLD_NOLOAD never loads it).
bool Mapped(const QString& path);
// Runs the event loop until `condition` holds, for at most `timeoutMs`.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);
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

}  // namespace moduletest
