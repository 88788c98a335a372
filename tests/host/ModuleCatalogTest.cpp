// The host finds its modules by their catalogs: the windows each module offers, read from the
// library's file without loading it, and the menus built from them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "HostTestSupport.h"
#include "common/LibraryMapped.h"
#include "common/QtPrinters.h"
#include "host/MainWindow.h"
#include "host/ModuleCatalog.h"

namespace {

using host::ModuleEntry;

// Each window as "code|name|entry|menu|caption|library".
QStringList described(const QList<ModuleEntry>& windows) {
  QStringList lines;
  for (const ModuleEntry& window : windows)
    lines << QStringList{window.code, window.objectName(), window.entryPoint,
                         window.menu, window.caption,      window.libraryFile}
                 .join('|');
  return lines;
}

TEST(ModuleCatalog, TheParameterModuleOffersItsScreenAndItsHistoryWithoutBeingLoaded) {
  const QString library = QDir(HOX_MODULES_DIR).filePath("libhox00400.so");
  ASSERT_TRUE(QFile::exists(library));
  QList<ModuleEntry> windows = host::scanModules(HOX_MODULES_DIR);
  windows.removeIf([](const ModuleEntry& window) { return window.code != "HOX00400"; });
  const QStringList expected = {
      "HOX00400|HOX00400|IniProc|Gestão de Ativos|Parâmetros Gestão de Ativos (HOX00400)|"
      "libhox00400.so",
      "HOX00400|HistoricoParametros|IniProcHistorico|Gestão de Ativos|Histórico dos "
      "Parâmetros|libhox00400.so"};
  EXPECT_EQ(described(windows), expected);
  EXPECT_FALSE(Mapped(library));
  // The tables it keeps in the host's local cache (the cache refuses any other name).
  EXPECT_EQ(host::moduleCacheTables(windows),
            QStringList({"EMPRESA", "PARAMEMPRESA", "TIPOFORN", "CLASSIFBEM"}));

  // The menus as the user has always seen them.
  host::MainWindow window(windows, QString());
  EXPECT_EQ(hosttest::menuLayout(window).mid(0, 4),
            QStringList({"Gestão de Ativos", "  HOX00400 Parâmetros Gestão de Ativos (HOX00400)",
                         "  HistoricoParametros Histórico dos Parâmetros", "&Janela"}));
}

// A folder may hold what is no module: a library without a catalog, a file that is no library,
// a second copy of a module. Only the first module of each code is listed.
TEST(ModuleCatalog, WhatIsNoModuleOrASecondCopyIsLeftOut) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QDir fixtures(HOX_FIXTURE_MODULES_DIR);
  ASSERT_TRUE(QFile::copy(fixtures.filePath("libhox_host_fixture.so"),
                          dir.filePath("libhox_a_fixture.so")));
  ASSERT_TRUE(
      QFile::copy(fixtures.filePath("libhox_host_fixture.so"), dir.filePath("libhox_b_copy.so")));
  ASSERT_TRUE(QFile::copy(fixtures.filePath("libhox_host_fixture_noiniproc.so"),
                          dir.filePath("libhox_c_nocatalog.so")));
  QFile junk(dir.filePath("libhox_d_junk.so"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a shared library");
  junk.close();

  const QStringList expected = {
      "HOXTESTE|HOXTESTE|IniProc|Testes|Tela de teste (HOXTESTE)|libhox_a_fixture.so",
      "HOXTESTE|HOXTESTEAUSENTE|IniProcAusente|Testes|Entrada ausente (HOXTESTE)|"
      "libhox_a_fixture.so"};
  EXPECT_EQ(described(host::scanModules(dir.path())), expected);
  EXPECT_TRUE(host::scanModules(dir.filePath("absent")).isEmpty());
  for (const char* file : {"libhox_a_fixture.so", "libhox_b_copy.so", "libhox_c_nocatalog.so"})
    EXPECT_FALSE(Mapped(dir.filePath(file))) << file;
}

TEST(ModuleCatalog, AWindowIsFoundByItsNameOrItsModulesCode) {
  const QList<ModuleEntry> windows = host::scanModules(HOX_FIXTURE_MODULES_DIR);
  const struct {
    const char* asked;
    const char* found;  // the window's name; nullptr for none
  } cases[] = {
      {"HOXTESTE", "HOXTESTE"},
      {" hoxteste ", "HOXTESTE"},
      {"hoxtesteausente", "HOXTESTEAUSENTE"},
      {"HOX99999", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const ModuleEntry* window = host::findModuleWindow(windows, c.asked);
    if (!c.found) {
      EXPECT_EQ(window, nullptr) << c.asked;
      continue;
    }
    ASSERT_NE(window, nullptr) << c.asked;
    EXPECT_EQ(window->objectName(), c.found) << c.asked;
  }
}

}  // namespace
