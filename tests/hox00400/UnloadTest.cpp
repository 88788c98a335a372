// The package boundary: the unload request of a destroyed screen and the host's unload of the
// library, the unit initialization and finalization with their counter, the unit table, and
// the library entry with its language resource module and the runtime's module list.
#include <dlfcn.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QMdiSubWindow>
#include <QTemporaryDir>

#include "vcl/Forms.h"
#include "host/ModuleLoader.h"
#include "ModuleTestSupport.h"
#include "vcl/SysInit.h"
#include "hox00400/client/module/PackageInfo.h"

namespace moduletest {
namespace {

using UnloadTest = ModuleTest;

// A handle of our own on a library, closed when it goes out of scope.
class LibraryHandle {
 public:
  // A failed dlopen leaves a null handle, so the tests check get() first. With RTLD_NOLOAD null
  // means that the library is not mapped.
  LibraryHandle(const QString& path, int flags)
      : handle_(dlopen(QFile::encodeName(path).constData(), flags)) {}
  ~LibraryHandle() { Close(); }
  // Clears the handle, so that the destructor does not release it a second time. Tests close early
  // in order to check the unmapping themselves.
  void Close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
  }
  void* get() const { return handle_; }
  template <class T>
  T Symbol(const char* name) const {
    // T is a pointer to a function or to data; dlsym gives null for a name the library does not
    // export.
    return reinterpret_cast<T>(dlsym(handle_, name));
  }

 private:
  void* handle_;
};

const TLibModule* FindLibModule(const QString& fileName) {
  for (const TLibModule* module : LibModuleList())
    if (module->fileName == fileName) return module;
  return nullptr;
}

// Delivers what is queued now (queued calls, deferred deletes), and what that queues in turn.
void RunPostedEvents() {
  // Deferred deletes are asked for by type because a plain sendPostedEvents() can leave them
  // queued outside a running event loop. The fixed number of rounds follows chains of events
  // without looping forever on one that keeps queuing itself.
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(UnloadTest, DestroyedScreenAsksOnceForTheUnloadAndTheHostUnmapsTheModule) {
  ASSERT_TRUE(OpenScreen());
  TfrmParametroGestao* screen = OpenedScreen();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(Mapped(ModulePath()));
  EXPECT_NE(FindLibModule(ModulePath()), nullptr) << "the module is in the runtime's list";

  // The user closes the screen with its window's close button.
  screen->MdiSubWindow()->close();
  // The flag and the connection change within close() itself, while the screen still exists. After
  // the wait below the pointer serves only for comparing addresses.
  EXPECT_FALSE(*LoadedModule().boIdCriado);
  EXPECT_FALSE(screen->netParametroGestao->Connected());

  ASSERT_TRUE(WaitForUnload());
  EXPECT_FALSE(Mapped(ModulePath())) << "the library is unmapped";
  EXPECT_EQ(FindLibModule(ModulePath()), nullptr);
  EXPECT_EQ(ScreenCount(), 0);
  ASSERT_EQ(services_.unloadRequests.size(), 1);
  const auto& request = services_.unloadRequests[0];
  EXPECT_EQ(request.screen, screen);
  // The type name as the Itanium C++ ABI encodes it: the length, 19 letters, and then the name.
  EXPECT_EQ(request.className, "19TfrmParametroGestao");
  EXPECT_TRUE(request.classIsScreens);
  EXPECT_FALSE(request.connected) << "closed before the destruction";
  EXPECT_FALSE(request.idCriado);
  EXPECT_TRUE(dialogs_.shown.isEmpty());
}

TEST_F(UnloadTest, ScreenReopenedBeforeTheUnloadKeepsTheModuleLoaded) {
  ASSERT_TRUE(OpenScreen());
  TfrmParametroGestao* first = OpenedScreen();
  ASSERT_NE(first, nullptr);
  // No events run between this close and the next opening, so the first screen's unload request
  // arrives while the second screen is already open.
  first->Close();
  ASSERT_TRUE(OpenScreen());
  TfrmParametroGestao* second = OpenedScreen();
  ASSERT_NE(second, nullptr);

  ASSERT_TRUE(WaitUntil([] { return ScreenCount() == 1; }));
  // Delivers anything the first screen's destruction still had queued, so that an unload merely
  // waiting its turn would show in the checks below.
  RunPostedEvents();
  ASSERT_EQ(services_.unloadRequests.size(), 1);
  EXPECT_TRUE(host_->loader().isLoaded(QStringLiteral("HOX00400")));
  ASSERT_TRUE(Mapped(ModulePath()));
  LoadCompany(second, QStringLiteral("01"));
  EXPECT_EQ(second->cdsParamEmpresaCDEMPRESA->AsString(), QStringLiteral("01"));

  second->Close();
  EXPECT_TRUE(WaitForUnload());
}

TEST_F(UnloadTest, UnloadEmptiesStchkCont) {
  ASSERT_TRUE(OpenScreen());
  TfrmParametroGestao* screen = OpenedScreen();
  ASSERT_NE(screen, nullptr);
  // Our own reference keeps the file mapped after the host's unload, so that the variable
  // can be read once the finalization has run.
  LibraryHandle keep(ModulePath(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(keep.get(), nullptr);
  // The variable's address stays good after the host's unload because `keep` holds the mapping; it
  // must not be read after keep.Close().
  QString* stchkCont = LoadedModule().stchkCont;
  *stchkCont = QStringLiteral("S");

  screen->Close();
  ASSERT_TRUE(WaitForUnload());
  EXPECT_TRUE(stchkCont->isEmpty());
  keep.Close();
  EXPECT_FALSE(Mapped(ModulePath()));
}

TEST_F(UnloadTest, UnitInitializationAndFinalizationRunOncePerRound) {
  // Loads the library without the host, so no screen has run the initialization and the count
  // starts at zero. LoadedModule() finds this same mapping by its path.
  LibraryHandle module(ModulePath(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module.get(), nullptr);
  const auto initialize = module.Symbol<void (*)()>("Initialize");
  const auto finalize = module.Symbol<void (*)()>("Finalize");
  ASSERT_NE(initialize, nullptr);
  ASSERT_NE(finalize, nullptr);
  const ModuleVariables vars = LoadedModule();
  EXPECT_FALSE(*vars.boIdCriado);
  EXPECT_EQ(*vars.frmParametroGestao, nullptr);
  EXPECT_FALSE(*vars.boPrimVez);
  EXPECT_TRUE(vars.stchkCont->isEmpty());

  // The count goes 1, 2, 1, 0 through the next four calls. The flag set in between would be
  // cleared by a second real initialization, and the string is emptied only when the count returns
  // to 0.
  initialize();
  *vars.boIdCriado = true;
  initialize();
  EXPECT_TRUE(*vars.boIdCriado) << "a second request does not initialize again";

  *vars.stchkCont = QStringLiteral("S");
  finalize();
  EXPECT_EQ(*vars.stchkCont, QStringLiteral("S")) << "one initialization is still unmatched";
  finalize();
  EXPECT_TRUE(vars.stchkCont->isEmpty());

  *vars.stchkCont = QStringLiteral("S");
  finalize();
  EXPECT_EQ(*vars.stchkCont, QStringLiteral("S")) << "a finalization without initialization";

  // The flag is still true from the first round, so finding it false shows that the unmatched
  // finalization did not upset the count.
  initialize();
  EXPECT_FALSE(*vars.boIdCriado) << "a new round initializes again";
  finalize();
  EXPECT_TRUE(vars.stchkCont->isEmpty());

  module.Close();
  EXPECT_FALSE(Mapped(ModulePath()));
}

TEST_F(UnloadTest, UnitTableListsTheUsedUnitsAndTheModulesOwnUnitLast) {
  LibraryHandle module(ModulePath(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module.get(), nullptr);
  const auto table = module.Symbol<const PackageInfoTable* (*)()>("GetPackageInfoTable");
  ASSERT_NE(table, nullptr);
  const PackageInfoTable* info = table();
  ASSERT_NE(info, nullptr);
  // More than one entry is needed, since the table must hold used units besides the module's own.
  ASSERT_GT(info->UnitCount, 1);

  QStringList names;
  for (int i = 0; i < info->UnitCount; ++i)
    names.append(QString::fromLatin1(info->UnitInfo[i].Name));
  EXPECT_EQ(names.last(), QStringLiteral("Cli_Hox00400"));
  // removeDuplicates() returns how many entries it removed, so 0 means that each unit is listed
  // once.
  EXPECT_EQ(names.removeDuplicates(), 0);
  for (const char* used :
       {"Classes", "Forms", "DBClient", "ScktComp", "Consiste", "Hal_msg", "Showavi", "Halvorn",
        "Frmrotgeral", "Btnpesquisa", "Buttonflat", "Netconnection", "Adoibquery"})
    EXPECT_TRUE(names.contains(QLatin1String(used))) << used;

  // The module's own unit carries the initialization and the finalization.
  const PackageUnitEntry& own = info->UnitInfo[info->UnitCount - 1];
  ASSERT_NE(own.Init, nullptr);
  ASSERT_NE(own.FInit, nullptr);
  QString* stchkCont = LoadedModule().stchkCont;
  // The pair is called through the table, Init first: as the test above shows, a finalization
  // without its initialization leaves the string alone.
  own.Init();
  *stchkCont = QStringLiteral("S");
  own.FInit();
  EXPECT_TRUE(stchkCont->isEmpty());
}

struct ResourceCase {
  const char* name;
  bool withResourceModule;
};

TEST_F(UnloadTest, LibraryEntryFindsItsLanguageResourceModuleAndJoinsTheModuleList) {
  const ResourceCase cases[] = {{"with a language resource module", true}, {"without one", false}};
  for (const ResourceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy of the module in a folder of its own, with or without a resource module beside.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("libhox00400.so"));
    // The copy has a path of its own, so it loads as a separate library and gets its own entry in
    // the module list.
    ASSERT_TRUE(QFile::copy(ModulePath(), copy));
    // The resource module carries the module's file name plus the locale: under pt_BR that is
    // libhox00400.so.pt_BR.
    const QString resources = copy + QLatin1Char('.') + QLocale().name();
    if (c.withResourceModule) {
      ASSERT_TRUE(QFile::copy(QStringLiteral(HOX_TEST_RESOURCE_MODULE), resources));
    }

    LibraryHandle module(copy, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module.get(), nullptr) << dlerror();
    const TLibModule* entry = FindLibModule(copy);
    ASSERT_NE(entry, nullptr);
    Dl_info own{};
    // dladdr reports the library that contains IniProc; its load address is what the list entry
    // must hold as the instance.
    ASSERT_NE(dladdr(module.Symbol<void*>("IniProc"), &own), 0);
    EXPECT_EQ(entry->instance, own.dli_fbase);
    if (c.withResourceModule) {
      EXPECT_EQ(entry->resourceFileName, resources);
      ASSERT_NE(entry->resInstance, entry->instance);
      // Finding the resource through the entry's handle shows that the file beside the copy was
      // really loaded, not just named.
      EXPECT_NE(dlsym(entry->resInstance, "hox00400ResourceLanguage"), nullptr);
      EXPECT_TRUE(Mapped(resources));
    } else {
      // Without a resource module the library serves as its own: the entry names the copy itself
      // and repeats its instance.
      EXPECT_EQ(entry->resourceFileName, copy);
      EXPECT_EQ(entry->resInstance, entry->instance);
    }

    // Closed before the folder goes out of scope; this one close must release both the copy and
    // the resource module it loaded.
    module.Close();
    EXPECT_FALSE(Mapped(copy));
    EXPECT_EQ(FindLibModule(copy), nullptr) << "an unmapped module leaves the list";
    if (c.withResourceModule) {
      EXPECT_FALSE(Mapped(resources)) << "its resource module is freed";
    }
  }
}

}  // namespace
}  // namespace moduletest
