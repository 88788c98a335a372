#pragma once
// The package boundary of the module: its unit table and the plain-named entries the host
// resolves with dlsym (the windows' entries are named in module/PackageCatalog.json).

#include "hox00400/client/Hox00400Export.h"

// One unit of the package: its initialization and finalization (either may be absent).
struct PackageUnitEntry {
  const char* Name;
  void (*Init)();
  void (*FInit)();
};

// The units that the package initializes on load, in order: the units it uses from the
// packages it requires and, last, its own unit.
struct PackageInfoTable {
  int UnitCount;
  const PackageUnitEntry* UnitInfo;
};

extern "C" {
HOX00400_EXPORT void IniProc();
// Opens the window "Histórico dos Parâmetros", or brings the open one to the front.
HOX00400_EXPORT void IniProcHistorico();
HOX00400_EXPORT void Initialize();
HOX00400_EXPORT void Finalize();
HOX00400_EXPORT const PackageInfoTable* GetPackageInfoTable();
}
