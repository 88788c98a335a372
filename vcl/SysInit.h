#pragma once
// The runtime's list of loaded modules: each screen module adds itself when its file is
// mapped and removes itself when it is unmapped, with the resource module that supplies its
// language resources (its own file when no language resource module was found).

#include <QList>
#include <QString>

#include "vcl/VclExport.h"

struct VCL_EXPORT TLibModule {
  QString fileName;             // the module's own file
  void* instance = nullptr;     // the handle of the module's file
  QString resourceFileName;     // the file its resources come from
  void* resInstance = nullptr;  // handle of the language resource module, or `instance`
};

VCL_EXPORT void RegisterModule(TLibModule* module);
VCL_EXPORT void UnregisterModule(TLibModule* module);
VCL_EXPORT QList<TLibModule*> LibModuleList();

// The language resource module that belongs to a module's file, for the user's language:
// "<file>.<language>" beside it, the language taken from the default locale, first with its
// territory ("pt_BR"), then without ("pt"). Empty when there is none.
VCL_EXPORT QString FindResourceModule(const QString& moduleFileName);
