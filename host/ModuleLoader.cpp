#include "host/ModuleLoader.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <optional>
#include <typeinfo>

#include "vcl/SysUtils.h"

Q_LOGGING_CATEGORY(lcLoader, "hox.host.loader")

namespace host {
namespace {

// Where the shared object that holds `address` is mapped, or nullptr.
const void* mappingBase(const void* address) {
  Dl_info info;
  if (address && dladdr(address, &info) != 0) return info.dli_fbase;
  return nullptr;
}

QString exceptionText(const std::exception& error) {
  if (const auto* known = dynamic_cast<const Exception*>(&error)) return known->Message();
  return QString::fromUtf8(error.what());
}

// Runs a module entry. Returns the text of what it raised, or nothing when it ran to its end;
// the silent abort gives an empty text.
std::optional<QString> runEntry(void (*entry)()) {
  try {
    entry();
    return std::nullopt;
  } catch (const EAbort&) {
    return QString();
  } catch (const std::exception& error) {
    return exceptionText(error);
  } catch (...) {
    return QStringLiteral("erro desconhecido");
  }
}

QString keyOf(const QString& code) {
  return code.trimmed().toUpper();
}

}  // namespace

ModuleLoader::ModuleLoader(const QString& modulesDir, TComponent* screenOwner,
                           ErrorReporter reportError, QObject* parent)
    : QObject(parent),
      modulesDir_(modulesDir),
      screenOwner_(screenOwner),
      reportError_(std::move(reportError)) {}

ModuleLoader::~ModuleLoader() {
  unloadAll();
}

bool ModuleLoader::open(const ModuleEntry& module) {
  const QString key = keyOf(module.code);
  bool freshLoad = false;
  if (!loaded_.contains(key)) {
    try {
      loaded_.insert(key, load(module));
    } catch (const Exception& failure) {
      report(failure.Message());
      return false;
    }
    freshLoad = true;
  }
  const Entry entry = windowEntry(loaded_[key], module.entryPoint);
  if (!entry) {
    if (freshLoad) scheduleUnload(key);
    report(QStringLiteral("Não foi possível abrir a tela %1: o ponto de entrada %2 não foi "
                          "encontrado no módulo %3.")
               .arg(module.caption, module.entryPoint, module.code));
    return false;
  }
  // While the entry runs (it may run a nested event loop), the module is not unloaded.
  ++loaded_[key].running;
  const std::optional<QString> failure = runEntry(entry);
  LoadedModule& loadedModule = loaded_[key];
  --loadedModule.running;
  // A failed first open unloads the module again, unless the entry raised after its screen
  // was created: a screen keeps its module loaded.
  if (loadedModule.unloadWanted || (failure && freshLoad)) {
    loadedModule.unloadWanted = false;
    scheduleUnload(key);
  }
  if (!failure) return true;
  if (!failure->isEmpty())
    report(QStringLiteral("Não foi possível abrir a tela %1: %2").arg(module.caption, *failure));
  return false;
}

ModuleLoader::LoadedModule ModuleLoader::load(const ModuleEntry& module) {
  const QString path = QDir(modulesDir_).filePath(module.libraryFile);
  const QString failurePrefix =
      QStringLiteral("Não foi possível carregar o módulo %1 (%2): ").arg(module.code, path);
  if (!QFileInfo(path).isFile())
    throw Exception(failurePrefix + QStringLiteral("o arquivo não foi encontrado."));

  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw Exception(failurePrefix + QString::fromLocal8Bit(dlerror()));

  LoadedModule loaded;
  loaded.entry = module;
  loaded.handle = handle;
  Entry initialize = nullptr;
  const struct {
    const char* name;
    Entry* target;
  } entries[] = {
      {"Initialize", &initialize}, {"IniProc", &loaded.iniProc}, {"Finalize", &loaded.finalize}};
  for (const auto& entry : entries) {
    *entry.target = reinterpret_cast<Entry>(dlsym(handle, entry.name));
    if (!*entry.target) {
      dlclose(handle);
      throw Exception(failurePrefix + QStringLiteral("o ponto de entrada %1 não foi encontrado.")
                                          .arg(QLatin1String(entry.name)));
    }
  }
  loaded.base = mappingBase(reinterpret_cast<const void*>(loaded.iniProc));

  if (const std::optional<QString> failure = runEntry(initialize)) {
    // Finalize undoes whatever part of the initialization did run.
    runEntry(loaded.finalize);
    dlclose(handle);
    throw Exception(failurePrefix + (failure->isEmpty()
                                         ? QStringLiteral("a inicialização foi interrompida.")
                                         : *failure));
  }
  qCInfo(lcLoader, "loaded module %s from %s", qPrintable(module.code), qPrintable(path));
  return loaded;
}

ModuleLoader::Entry ModuleLoader::windowEntry(const LoadedModule& module, const QString& name) {
  if (name == QLatin1String("IniProc")) return module.iniProc;
  return reinterpret_cast<Entry>(dlsym(module.handle, name.toUtf8().constData()));
}

void ModuleLoader::screenDestroyed(TClass screenClass, TObject* screen) {
  const void* base = mappingBase(screenClass);
  for (auto it = loaded_.cbegin(); it != loaded_.cend(); ++it) {
    if (it->base != base) continue;
    scheduleUnload(it.key());
    return;
  }
  qCWarning(lcLoader, "a screen of class %s that belongs to no loaded module was destroyed",
            screen ? qPrintable(screen->ClassName()) : "(none)");
}

void ModuleLoader::scheduleUnload(const QString& key) {
  // The module's code may be on the stack right now: unload only once the event loop runs.
  QMetaObject::invokeMethod(
      this, [this, key] { unloadIfUnused(key); }, Qt::QueuedConnection);
}

bool ModuleLoader::isLoaded(const QString& code) const {
  return loaded_.contains(keyOf(code));
}

void ModuleLoader::unloadIfUnused(const QString& key) {
  // Objects the module scheduled for deletion must be gone before its code is.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  if (!loaded_.contains(key)) return;
  LoadedModule& module = loaded_[key];
  if (module.running > 0) {
    module.unloadWanted = true;  // looked at again when its entry returns
    return;
  }
  if (!firstScreenOf(module)) unload(key);
}

void ModuleLoader::unload(const QString& key) {
  const LoadedModule module = loaded_.take(key);
  if (const std::optional<QString> failure = runEntry(module.finalize);
      failure && !failure->isEmpty())
    report(QStringLiteral("Erro ao descarregar o módulo %1: %2").arg(module.entry.code, *failure));
  if (dlclose(module.handle) != 0)
    qCWarning(lcLoader, "closing module %s failed: %s", qPrintable(module.entry.code), dlerror());
  qCInfo(lcLoader, "unloaded module %s", qPrintable(module.entry.code));
}

TComponent* ModuleLoader::firstScreenOf(const LoadedModule& module) const {
  if (!screenOwner_) return nullptr;
  for (int i = 0; i < screenOwner_->ComponentCount(); ++i) {
    TComponent* component = screenOwner_->Components(i);
    if (mappingBase(&typeid(*component)) == module.base) return component;
  }
  return nullptr;
}

void ModuleLoader::unloadAll() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QStringList keys = loaded_.keys();
  for (const QString& key : keys) {
    const LoadedModule& module = loaded_[key];
    // Each pass destroys one screen of the module; a screen may destroy others with it.
    for (int pass = screenOwner_ ? screenOwner_->ComponentCount() : 0; pass > 0; --pass) {
      TComponent* screen = firstScreenOf(module);
      if (!screen) break;
      try {
        screen->Free();
      } catch (const std::exception& error) {
        qCWarning(lcLoader, "destroying a screen of module %s failed: %s",
                  qPrintable(module.entry.code), error.what());
      }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (firstScreenOf(module)) {
      // Its code must stay mapped while a screen of it exists.
      qCWarning(lcLoader, "module %s stays loaded: a screen of it could not be destroyed",
                qPrintable(module.entry.code));
      continue;
    }
    unload(key);
  }
}

void ModuleLoader::report(const QString& message) {
  qCWarning(lcLoader, "module failure reported to the user: %s", qPrintable(message));
  if (reportError_) reportError_(Exception(message));
}

}  // namespace host
