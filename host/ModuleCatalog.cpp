#include "host/ModuleCatalog.h"

namespace host {

const QList<ModuleEntry>& knownModules() {
  static const QList<ModuleEntry> modules{
      {QStringLiteral("HOX00400"), QStringLiteral("Gestão de Ativos"),
       QStringLiteral("Parâmetros Gestão de Ativos (HOX00400)"), QStringLiteral("libhox00400.so")},
  };
  return modules;
}

const ModuleEntry* findKnownModule(const QString& code) {
  for (const ModuleEntry& module : knownModules())
    if (module.code.compare(code.trimmed(), Qt::CaseInsensitive) == 0) return &module;
  return nullptr;
}

}  // namespace host
