// The echo module beside the parameter module in one modules folder: the host lists both in
// its menus from their catalogs, opens the echo's window from its menu entry, and unloads the
// echo once the window is closed.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include "common/LibraryMapped.h"
#include "common/QtPrinters.h"
#include "common/RecordingDialogs.h"
#include "common/WaitUntil.h"
#include "hal/Buttonflat.h"
#include "host/HostApplication.h"
#include "host/HostTestSupport.h"
#include "host/MainWindow.h"
#include "host/ModuleLoader.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace {

// The real host over `database`, with a modules folder of its own that holds both modules.
class EcoHostTest : public ::testing::Test {
 protected:
  // A failed ASSERT_ returns from this helper alone and leaves host_ null, so SetUp calls it as
  // its last step and the test body is then not run.
  void StartHost(const QString& database, quint16 serverPort) {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkdir("modules"));
    // The link keeps the library's file name, so that modulePath gives the same path here and in
    // the later Mapped checks.
    for (const char* library : {HOX_PARAMETER_MODULE, HOX_ECHO_MODULE})
      ASSERT_TRUE(QFile::link(library, modulePath(library))) << library;
    host::HostSettings settings;
    settings.database = database;
    settings.serverPort = serverPort;
    settings.modulesDir = dir_.filePath("modules");
    host_ = std::make_unique<host::HostApplication>(settings);
    host_->start();
  }
  // The host goes first, while the recorded dialogs and the folder with its database and modules
  // still exist.
  void TearDown() override { host_.reset(); }

  QString modulePath(const char* library) const {
    return dir_.filePath("modules/" + QFileInfo(library).fileName());
  }
  // Finds the form by its component name, as the module's own frmEco pointer is not used here; the
  // result is null while no such form exists.
  static TCustomForm* ecoWindow() {
    return dynamic_cast<TCustomForm*>(Application->FindComponent(QStringLiteral("frmEco")));
  }

  QTemporaryDir dir_;
  RecordingDialogs dialogs_;
  std::unique_ptr<host::HostApplication> host_;
};

class EcoWindowTest : public EcoHostTest {
 protected:
  void SetUp() override {
    // The database must exist before the host starts, and it lies beside the modules folder, not
    // in it. No server is started for port 4000, as the test never presses the store button.
    ASSERT_TRUE(hosttest::createDatabase(dir_.filePath("hox.db")));
    StartHost(dir_.filePath("hox.db"), 4000);
  }
};

TEST_F(EcoWindowTest, TheHostListsBothModulesAndOpensTheEchoFromItsMenu) {
  host::MainWindow& window = host_->mainWindow();
  // Compares the first six menu lines, up to the title "&Janela"; what follows is left out.
  EXPECT_EQ(hosttest::menuLayout(window).mid(0, 6),
            QStringList({"Gestão de Ativos", "  HOX00400 Parâmetros Gestão de Ativos (HOX00400)",
                         "  HistoricoParametros Histórico dos Parâmetros", "Testes",
                         "  HOX99901 Eco de Teste (HOX99901)", "&Janela"}));
  // The entries above are already in the menu, yet the library is not mapped: listing a module
  // must not load it.
  EXPECT_FALSE(Mapped(modulePath(HOX_ECHO_MODULE)));

  auto* entry = window.findChild<QAction*>(QStringLiteral("HOX99901"));
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  TCustomForm* eco = ecoWindow();
  ASSERT_NE(eco, nullptr) << dialogs_.Texts().join('\n').toStdString();
  ASSERT_NE(eco->MdiSubWindow(), nullptr);
  EXPECT_EQ(eco->MdiSubWindow()->mdiArea(), window.mdiArea());
  EXPECT_EQ(eco->MdiSubWindow()->windowTitle(), "Eco de Teste");
  auto* text = dynamic_cast<TEdit*>(eco->FindComponent("edtTexto"));
  auto* store = dynamic_cast<TButtonFlat*>(eco->FindComponent("sbtGrava"));
  auto* echo = dynamic_cast<TLabel*>(eco->FindComponent("lblEco"));
  ASSERT_TRUE(text && store && echo);
  EXPECT_EQ(store->Caption(), "Gravar");
  EXPECT_EQ(echo->Caption(), "");
  EXPECT_TRUE(host_->loader().isLoaded("HOX99901"));
  // Triggering one entry loads that module alone.
  EXPECT_FALSE(host_->loader().isLoaded("HOX00400"));

  // A second open brings the same window to the front.
  entry->trigger();
  // The same pointer and a single subwindow show that IniProc reused the form.
  EXPECT_EQ(ecoWindow(), eco);
  EXPECT_EQ(window.mdiArea()->subWindowList().size(), 1);

  eco->MdiSubWindow()->close();
  // Closing frees the form, its OnDestroy asks for the unload, and the module may go some time
  // later, hence the wait. The eco pointer must not be used from here on, so the next check looks
  // the form up again by name.
  ASSERT_TRUE(WaitUntil([&] { return !host_->loader().isLoaded("HOX99901"); }));
  EXPECT_EQ(ecoWindow(), nullptr);
  EXPECT_FALSE(Mapped(modulePath(HOX_ECHO_MODULE)));
  EXPECT_TRUE(dialogs_.shown.isEmpty()) << dialogs_.Texts().join('\n').toStdString();
}

}  // namespace
