// hox-module-exit-probe MODULE: maps the screen module and ends the process without unmapping
// it, as a host does that Qt ends from its event loop. The module's entry in the runtime's
// list is looked at after the exit has destroyed the module's static objects and before the
// module's unload entry runs: it must still be whole then. Exit code 0 when it is, 3 when it
// is not, 2 when the module does not load.

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vcl/SysInit.h"

namespace {

char modulePath[4096];

void CheckEntryAtExit() {
  for (const TLibModule* module : LibModuleList())
    if (module->fileName.toLocal8Bit() == modulePath) std::_Exit(0);
  std::fprintf(stderr, "the module's entry is gone or damaged at exit\n");
  std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strlen(argv[1]) >= sizeof modulePath) return 2;
  std::strcpy(modulePath, argv[1]);
  // Registered before the module is mapped, so it runs after the module's own exit handlers.
  std::atexit(CheckEntryAtExit);
  if (!dlopen(modulePath, RTLD_NOW | RTLD_LOCAL)) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  std::exit(0);
}
