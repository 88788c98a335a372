#pragma once
// The windows that the screen modules in the modules folder offer, read from each module's
// catalog entry (hal/ModuleCatalog.h) without loading the module.

#include <QList>
#include <QString>
#include <QStringList>

namespace host {

// One window of a module and its menu entry.
struct ModuleEntry {
  QString code;              // the module's code
  QString menu;              // the main menu that lists the window
  QString caption;           // the window's entry on that menu
  QString libraryFile;       // the module's shared library in the modules folder
  QString name = QString();  // the menu entry's object name; the code when empty
  QString entryPoint = QStringLiteral("IniProc");  // the library's entry that opens the window
  QStringList cacheTables = QStringList();  // the module's tables in the host's local cache

  QString objectName() const { return name.isEmpty() ? code : name; }
};

// The windows of the modules in `dir`: module by module in the order of their codes, each
// module's windows in its catalog's order. A library without a valid catalog is left out, and
// of two libraries with the same code the first by file name; both are logged.
QList<ModuleEntry> scanModules(const QString& dir);

// The window with that name, else the first window of the module with that code (letter case
// ignored), or nullptr.
const ModuleEntry* findModuleWindow(const QList<ModuleEntry>& windows, const QString& nameOrCode);

// The tables that the modules of these windows keep in the host's local cache, each once.
QStringList moduleCacheTables(const QList<ModuleEntry>& windows);

}  // namespace host
