#pragma once
// The screen modules that the host knows: code, where the menu lists them, and their library.

#include <QList>
#include <QString>

namespace host {

struct ModuleEntry {
  QString code;         // "HOX00400"
  QString menu;         // the main menu that lists the screen
  QString caption;      // the screen's name on that menu
  QString libraryFile;  // the shared library's file name in the modules folder
};

const QList<ModuleEntry>& knownModules();
// The known module with that code (letter case ignored), or nullptr.
const ModuleEntry* findKnownModule(const QString& code);

}  // namespace host
