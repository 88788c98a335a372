// The package's load and unload entries and the library entry that the dynamic loader runs.

#include <dlfcn.h>

#include <QString>

#include "hox00400/client/screen/Cli_Hox00400.h"
#include "hox00400/client/module/PackageInfo.h"
#include "vcl/SysInit.h"

namespace {

// The shared units this package uses have nothing to initialize; they stand in the table so
// that it lists every unit the package is made of.
const PackageUnitEntry kUnits[] = {
    {"Classes", nullptr, nullptr},
    {"Forms", nullptr, nullptr},
    {"DBClient", nullptr, nullptr},
    {"ScktComp", nullptr, nullptr},
    {"Consiste", nullptr, nullptr},
    {"Hal_msg", nullptr, nullptr},
    {"Showavi", nullptr, nullptr},
    {"Halvorn", nullptr, nullptr},
    {"Frmrotgeral", nullptr, nullptr},
    {"Btnpesquisa", nullptr, nullptr},
    {"Buttonflat", nullptr, nullptr},
    {"Netconnection", nullptr, nullptr},
    {"Adoibquery", nullptr, nullptr},
    {"Cli_Hox00400", Cli_Hox00400_Initialization, Cli_Hox00400_Finalization},
};
const PackageInfoTable kPackageInfo = {static_cast<int>(sizeof kUnits / sizeof kUnits[0]), kUnits};

// The module's entry in the runtime's list. Made and freed by the library entries below and
// by nothing else: a static object would also be destroyed by the exit handlers when the
// process ends with the file still mapped (the display went away, say), and the unload entry
// that runs after them would then free its texts a second time.
TLibModule* libModule = nullptr;

// Where the module's own file is mapped, found from an address inside it. The base address
// serves as the module's handle: a dlopen handle would hold the file and keep it from ever
// being unloaded.
Dl_info OwnFile() {
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&OwnFile), &info);
  return info;
}

// Runs when the module's file is mapped: language resources come from the resource module
// that belongs to the file when there is one, else from the file itself; then the module
// joins the runtime's list of loaded modules.
__attribute__((constructor)) void LibraryLoaded() {
  const Dl_info own = OwnFile();
  libModule = new TLibModule;
  libModule->fileName = own.dli_fname ? QString::fromLocal8Bit(own.dli_fname) : QString();
  libModule->instance = own.dli_fbase;
  const QString resources = FindResourceModule(libModule->fileName);
  void* resourceHandle =
      resources.isEmpty() ? nullptr : dlopen(resources.toLocal8Bit().constData(), RTLD_LAZY);
  libModule->resourceFileName = resourceHandle ? resources : libModule->fileName;
  libModule->resInstance = resourceHandle ? resourceHandle : libModule->instance;
  RegisterModule(libModule);
}

__attribute__((destructor)) void LibraryUnloaded() {
  if (!libModule) return;
  UnregisterModule(libModule);
  if (libModule->resInstance && libModule->resInstance != libModule->instance)
    dlclose(libModule->resInstance);
  delete libModule;
  libModule = nullptr;
}

}  // namespace

extern "C" {

void IniProc() {
  CriaParametroGestao();
}

void Initialize() {
  for (int i = 0; i < kPackageInfo.UnitCount; ++i)
    if (kPackageInfo.UnitInfo[i].Init) kPackageInfo.UnitInfo[i].Init();
}

void Finalize() {
  for (int i = kPackageInfo.UnitCount - 1; i >= 0; --i)
    if (kPackageInfo.UnitInfo[i].FInit) kPackageInfo.UnitInfo[i].FInit();
}

const PackageInfoTable* GetPackageInfoTable() {
  return &kPackageInfo;
}
}
