// The module loader in a running host: a module opens its screen as an MDI child of the
// host's main window, is unloaded once that screen is gone and loads again on the next open;
// every failure reaches the user as a message and the host goes on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include "hal/Dbgeral.h"
#include "vcl/Forms.h"
#include "hal/Halvorn.h"
#include "host/HostApplication.h"
#include "HostTestSupport.h"
#include "common/LibraryMapped.h"
#include "host/MainWindow.h"
#include "host/ModuleLoader.h"
#include "common/RecordingDialogs.h"
#include "common/WaitUntil.h"

namespace {

using host::ModuleEntry;

// Written by hand instead of being read from a catalog. The last two fields, the window's name and
// its entry point, keep their defaults; the "no IniProc" case below shows that the default entry
// point is IniProc.
const ModuleEntry kFixture{"HOXTESTE", "Testes", "Tela de teste (HOXTESTE)",
                           "libhox_host_fixture.so"};

// The fixture library counts its Initialize and Finalize calls in properties of qApp, so the
// numbers can still be read after it is unloaded. A property that was never set reads as 0.
int counter(const char* name) {
  return qApp->property(name).toInt();
}

// Each test gets a whole host with its own temporary database and the folder of fixture modules.
// dialogs_ records the messages the user would see, so a test can check both that a failure was
// reported and that a normal run stayed silent.
class ModuleLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object outlives each test, so counts or a raise request left by the previous
    // one would carry over. An invalid QVariant removes a dynamic property.
    for (const char* name : {"fixtureInitialized", "fixtureFinalized", "fixtureIniProcRaises"})
      qApp->setProperty(name, QVariant());
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(hosttest::createDatabase(dir_.filePath("hox.db")));
    host::HostSettings settings;
    settings.database = dir_.filePath("hox.db");
    settings.modulesDir = QStringLiteral(HOX_FIXTURE_MODULES_DIR);
    host_ = std::make_unique<host::HostApplication>(settings);
    host_->start();
  }

  void TearDown() override { host_.reset(); }

  host::ModuleLoader& loader() { return host_->loader(); }
  QMdiArea* mdiArea() { return host_->mainWindow().mdiArea(); }

  // Looks the screen up by name at each call instead of keeping a pointer, because the form is
  // destroyed when it closes. Returns nullptr when no such screen exists.
  static TCustomForm* fixtureScreen() {
    return dynamic_cast<TCustomForm*>(Application->FindComponent(QStringLiteral("frmFixture")));
  }

  // Whether the fixture library `file` is mapped into the process.
  static bool mapped(const QString& file) {
    return Mapped(QDir(HOX_FIXTURE_MODULES_DIR).filePath(file));
  }

  // Closes the screen the way the user does, with the MDI child's close button.
  static void closeAsUser(TCustomForm* screen) { screen->MdiSubWindow()->close(); }

  QTemporaryDir dir_;
  RecordingDialogs dialogs_;
  // Declared last, so it is destroyed before the dialog recorder and the database folder that the
  // host uses.
  std::unique_ptr<host::HostApplication> host_;
};

TEST_F(ModuleLoaderTest, ScreenOpensInTheMdiAreaAndItsModuleGoesWhenItCloses) {
  // A library still mapped from an earlier test would make the checks for loading and unloading
  // below meaningless.
  ASSERT_FALSE(mapped(kFixture.libraryFile));
  ASSERT_TRUE(loader().open(kFixture));
  EXPECT_TRUE(loader().isLoaded("HOXTESTE"));
  EXPECT_TRUE(mapped(kFixture.libraryFile));
  EXPECT_EQ(counter("fixtureInitialized"), 1);

  TCustomForm* screen = fixtureScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_NE(screen->MdiSubWindow(), nullptr);
  EXPECT_EQ(screen->MdiSubWindow()->mdiArea(), mdiArea());
  EXPECT_EQ(mdiArea()->subWindowList().size(), 1);

  // A second open while the screen is up loads nothing again.
  ASSERT_TRUE(loader().open(kFixture));
  EXPECT_EQ(counter("fixtureInitialized"), 1);
  EXPECT_EQ(mdiArea()->subWindowList().size(), 1);

  // Closing does not destroy the form at once: its OnClose calls Release, its OnDestroy then
  // reports to the host through SetUnloadBPL, and the unload follows from the event loop. Hence
  // the wait, after which `screen` no longer points to a live form.
  closeAsUser(screen);
  ASSERT_TRUE(WaitUntil([&] { return !loader().isLoaded("HOXTESTE"); }));
  EXPECT_EQ(fixtureScreen(), nullptr);
  EXPECT_EQ(counter("fixtureFinalized"), 1);
  // isLoaded() gives the loader's own view; this asks whether the library has really left the
  // process.
  EXPECT_FALSE(mapped(kFixture.libraryFile));
  EXPECT_TRUE(mdiArea()->subWindowList().isEmpty());

  // Opening again loads the library afresh.
  ASSERT_TRUE(loader().open(kFixture));
  EXPECT_EQ(counter("fixtureInitialized"), 2);
  EXPECT_TRUE(mapped(kFixture.libraryFile));
  ASSERT_NE(fixtureScreen(), nullptr);
  EXPECT_EQ(fixtureScreen()->MdiSubWindow()->mdiArea(), mdiArea());
  EXPECT_TRUE(dialogs_.shown.isEmpty()) << dialogs_.Texts().join('\n').toStdString();
}

// The queued unload has to notice that a new screen came up in the meantime. Carrying it out would
// remove the code of a form that is still open. Free() destroys the form immediately, so no event
// runs between the two opens.
TEST_F(ModuleLoaderTest, ReopeningBeforeTheUnloadRunsKeepsTheModule) {
  ASSERT_TRUE(loader().open(kFixture));
  fixtureScreen()->Free();               // destroyed now: the unload is queued
  ASSERT_TRUE(loader().open(kFixture));  // before the event loop runs it
  hosttest::runPostedEvents();
  EXPECT_TRUE(loader().isLoaded("HOXTESTE"));
  EXPECT_EQ(counter("fixtureFinalized"), 0);
  ASSERT_NE(fixtureScreen(), nullptr);
}

// Each failure gives one message that names what went wrong; the module is not left loaded
// and the host opens a good module right after.
TEST_F(ModuleLoaderTest, FailuresReachTheUserAndTheHostGoesOn) {
  QTemporaryDir elsewhere;
  QFile broken(elsewhere.filePath("libbroken.so"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a shared library");
  // Closing flushes the text to disk before the loader tries the file.
  broken.close();

  struct Case {
    const char* name;
    ModuleEntry module;
    QString modulesDir;
    // Value for "fixtureIniProcRaises": "before" makes IniProc raise ahead of creating the screen,
    // and an empty text matches neither moment, so nothing is raised.
    const char* raises;
    QStringList expected;
  };
  const QString fixtures = QStringLiteral(HOX_FIXTURE_MODULES_DIR);
  const QList<Case> cases{
      {"missing library",
       {"HOXAUSENTE", "Testes", "Ausente (HOXAUSENTE)", "libhoxausente.so"},
       fixtures,
       "",
       {"Não foi possível carregar o módulo HOXAUSENTE", "libhoxausente.so", "não foi encontrado"}},
      {"not a library",
       {"HOXQUEBRADO", "Testes", "Quebrado (HOXQUEBRADO)", "libbroken.so"},
       elsewhere.path(),
       "",
       {"Não foi possível carregar o módulo HOXQUEBRADO", "libbroken.so"}},
      {"no IniProc",
       {"HOXSEMENTRADA", "Testes", "Sem entrada (HOXSEMENTRADA)",
        "libhox_host_fixture_noiniproc.so"},
       fixtures,
       "",
       {"Não foi possível carregar o módulo HOXSEMENTRADA",
        "o ponto de entrada IniProc não foi encontrado"}},
      {"window entry missing",
       {"HOXTESTE", "Testes", "Entrada ausente (HOXTESTE)", "libhox_host_fixture.so",
        "HOXTESTEAUSENTE", "IniProcAusente"},
       fixtures,
       "",
       {"Não foi possível abrir a tela Entrada ausente (HOXTESTE)",
        "o ponto de entrada IniProcAusente não foi encontrado no módulo HOXTESTE"}},
      {"IniProc raises",
       kFixture,
       fixtures,
       "before",
       {"Não foi possível abrir a tela Tela de teste (HOXTESTE)",
        "Falha de teste ao abrir a tela (before)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs_.shown.clear();
    qApp->setProperty("fixtureIniProcRaises", QString::fromLatin1(c.raises));
    // Every case has its own loader because the modules folder is fixed when the loader is built.
    // Its failure handler passes the exception to Application, which shows it as a message that
    // dialogs_ records.
    host::ModuleLoader loader(c.modulesDir, Application,
                              [](const std::exception& e) { Application->HandleException(e); });
    EXPECT_FALSE(loader.open(c.module));
    // Fatal on purpose: first() below needs an entry in the list.
    ASSERT_EQ(dialogs_.shown.size(), 1);
    EXPECT_EQ(dialogs_.shown.first().type, mtError);
    for (const QString& part : c.expected)
      EXPECT_TRUE(dialogs_.shown.first().text.contains(part))
          << dialogs_.shown.first().text.toStdString();
    // After a raising IniProc the module is already loaded and its unload runs later from the
    // event loop. Where no library could be loaded the condition holds at once.
    EXPECT_TRUE(WaitUntil([&] { return !loader.isLoaded(c.module.code); }));
    EXPECT_FALSE(mapped(c.module.libraryFile));
  }
  EXPECT_GE(counter("fixtureFinalized"), 1);  // the raising IniProc's module was finalized

  qApp->setProperty("fixtureIniProcRaises", QVariant());
  dialogs_.shown.clear();
  // This is the host's own loader; the ones built in the loop ended with their iterations.
  EXPECT_TRUE(loader().open(kFixture));
  EXPECT_NE(fixtureScreen(), nullptr);
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(ModuleLoaderTest, IniProcRaisingAfterItsScreenOpenedKeepsTheModuleUntilTheScreenCloses) {
  // "after" raises once the screen has been created and shown, so open() reports a failure
  // although a live form is left behind. The form's code lies in the library, which therefore has
  // to stay until the form is gone.
  qApp->setProperty("fixtureIniProcRaises", QStringLiteral("after"));
  EXPECT_FALSE(loader().open(kFixture));
  ASSERT_EQ(dialogs_.shown.size(), 1);
  EXPECT_TRUE(dialogs_.shown.first().text.contains("Falha de teste ao abrir a tela (after)"));
  hosttest::runPostedEvents();  // the unload that the failure asked for has run by now
  EXPECT_TRUE(loader().isLoaded("HOXTESTE"));
  TCustomForm* screen = fixtureScreen();
  ASSERT_NE(screen, nullptr);

  // The form's destruction asks for the unload again, and this time no screen holds the module
  // back.
  closeAsUser(screen);
  ASSERT_TRUE(WaitUntil([&] { return !loader().isLoaded("HOXTESTE"); }));
  EXPECT_FALSE(mapped(kFixture.libraryFile));
}

TEST_F(ModuleLoaderTest, EndingTheHostDestroysOpenScreensAndUnloadsTheirModules) {
  ASSERT_TRUE(loader().open(kFixture));
  ASSERT_NE(fixtureScreen(), nullptr);
  // No screen is closed beforehand and no event loop runs after this line, so destroying the form,
  // finalizing the module and unmapping it must all happen inside the reset. The form has to go
  // first, since its destructor is code of the library.
  host_.reset();
  EXPECT_EQ(fixtureScreen(), nullptr);
  EXPECT_EQ(counter("fixtureFinalized"), 1);
  EXPECT_FALSE(mapped(kFixture.libraryFile));
}

TEST_F(ModuleLoaderTest, MenuEntriesOfTheCatalogOpenThroughTheLoaderAndUnknownCodesAreRefused) {
  // The fixture folder holds one module with a catalog: its screen and a window whose entry
  // the library lacks.
  QAction* entry = host_->mainWindow().findChild<QAction*>(QStringLiteral("HOXTESTE"));
  // The action carries the window's name as its object name. Triggering it follows the path of a
  // user's click, from the menu through the host to the loader, instead of calling open()
  // directly.
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->text(), "Tela de teste (HOXTESTE)");
  entry->trigger();
  EXPECT_TRUE(loader().isLoaded("HOXTESTE"));
  ASSERT_NE(fixtureScreen(), nullptr);
  EXPECT_TRUE(dialogs_.shown.isEmpty()) << dialogs_.Texts().join('\n').toStdString();

  // The missing entry is refused with a message, and the open screen keeps its module.
  QAction* missing = host_->mainWindow().findChild<QAction*>(QStringLiteral("HOXTESTEAUSENTE"));
  ASSERT_NE(missing, nullptr);
  // This window belongs to the same library as the open screen, so the failure must not lead to
  // unloading a module that is in use.
  missing->trigger();
  ASSERT_EQ(dialogs_.shown.size(), 1);
  EXPECT_EQ(dialogs_.shown.first().text,
            "Não foi possível abrir a tela Entrada ausente (HOXTESTE): o ponto de entrada "
            "IniProcAusente não foi encontrado no módulo HOXTESTE.");
  hosttest::runPostedEvents();
  EXPECT_TRUE(loader().isLoaded("HOXTESTE"));
  EXPECT_NE(fixtureScreen(), nullptr);

  // An unknown code gives false and a message of its own. The list was not cleared, so this is the
  // second one.
  EXPECT_FALSE(host_->openScreen(QStringLiteral("HOX99999")));
  ASSERT_EQ(dialogs_.shown.size(), 2);
  EXPECT_EQ(dialogs_.shown.last().text, "A tela \"HOX99999\" não existe neste sistema.");
}

TEST_F(ModuleLoaderTest, OpenSettingOpensTheScreenOnceTheEventLoopRuns) {
  // The host from SetUp has no code to open at the start, so it is replaced by one that has.
  host_.reset();
  host::HostSettings settings;
  settings.database = dir_.filePath("hox.db");
  settings.modulesDir = QStringLiteral(HOX_FIXTURE_MODULES_DIR);
  // A code that no module offers is enough here: its message is the sign that the opening was
  // tried. None may appear during start(), only once events run.
  settings.openCode = QStringLiteral("HOX99999");
  host_ = std::make_unique<host::HostApplication>(settings);
  host_->start();
  EXPECT_TRUE(dialogs_.shown.isEmpty());
  ASSERT_TRUE(WaitUntil([&] { return !dialogs_.shown.isEmpty(); }));
  EXPECT_EQ(dialogs_.shown.first().text, "A tela \"HOX99999\" não existe neste sistema.");
}

TEST_F(ModuleLoaderTest, HostThatCannotOpenItsDatabaseDoesNotStart) {
  // Ends the host from SetUp first; otherwise the two global pointers checked below could still
  // belong to it.
  host_.reset();
  host::HostSettings settings;
  settings.database = dir_.filePath("absent.db");
  // The constructor itself must raise, although SQLite by default creates a missing file when it
  // opens one. A host that failed halfway must also leave neither global pointer set.
  EXPECT_THROW(host::HostApplication{settings}, Exception);
  EXPECT_EQ(Halvorn::HostServices(), nullptr);
  EXPECT_EQ(dtmDBGeral, nullptr);
}

}  // namespace
