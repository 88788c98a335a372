#pragma once
// Loads screen modules on demand and unloads them once their screen is gone. A module is a
// shared library with the plain entries Initialize, IniProc and Finalize: Initialize runs once
// per load, IniProc opens (or shows) the module's screen, and any further window the catalog
// offers has an entry of its own; Finalize runs before the library is closed. Unloading waits
// until control is back in the event loop, never while the module's code is on the stack, and
// until no screen of the module is left.

#include <QHash>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>

#include "vcl/Classes.h"
#include "host/ModuleCatalog.h"

namespace host {

class ModuleLoader : public QObject {
 public:
  using ErrorReporter = std::function<void(const std::exception&)>;

  // `screenOwner` owns the modules' screens (the application object); the loader looks there
  // for screens that are still alive. `reportError` shows a failure to the user.
  ModuleLoader(const QString& modulesDir, TComponent* screenOwner, ErrorReporter reportError,
               QObject* parent = nullptr);
  ~ModuleLoader() override;

  // Opens a window of the module (its entry point: IniProc for the main screen), loading the
  // module first when needed. Every failure (no file, a library that does not load, a missing
  // entry, an entry that raises) reaches the user as a message; a module that was loaded just
  // for this call is unloaded again (from the event loop) unless a screen of it is open.
  // Returns true when the entry ran to its end.
  bool open(const ModuleEntry& module);

  // A screen is being destroyed (Halvorn.SetUnloadBPL): its module is unloaded from the event
  // loop, unless it has opened another screen by then.
  void screenDestroyed(TClass screenClass, TObject* screen);

  bool isLoaded(const QString& code) const;
  const QString& modulesDir() const { return modulesDir_; }

  // Destroys the screens that are left and unloads every module (the host is ending).
  void unloadAll();

 private:
  using Entry = void (*)();
  struct LoadedModule {
    ModuleEntry entry;
    void* handle = nullptr;
    const void* base = nullptr;  // where the library is mapped: identifies its classes
    Entry iniProc = nullptr;
    Entry finalize = nullptr;
    int running = 0;            // window entries under way
    bool unloadWanted = false;  // an unload came while an entry ran
  };

  LoadedModule load(const ModuleEntry& module);
  // The library's entry that opens a window (IniProc or another the catalog names), or nullptr.
  static Entry windowEntry(const LoadedModule& module, const QString& name);
  void scheduleUnload(const QString& key);
  void unloadIfUnused(const QString& key);
  void unload(const QString& key);
  // A live component of the screen owner whose class the module defines, or nullptr.
  TComponent* firstScreenOf(const LoadedModule& module) const;
  void report(const QString& message);

  QString modulesDir_;
  TComponent* screenOwner_;
  ErrorReporter reportError_;
  QHash<QString, LoadedModule> loaded_;  // by upper-case code
};

}  // namespace host
