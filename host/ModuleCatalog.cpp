/*
 * Finds the screen modules in a folder and lists their windows from the metadata embedded in each
 * library. scanModules passes each file to readCatalog, drops the files it rejects and repeated
 * codes, and flattens the rest into one list. findModuleWindow and moduleCacheTables then work on
 * such a list alone and do not touch the folder again.
 */
#include "host/ModuleCatalog.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMap>
#include <QPluginLoader>
#include <optional>

#include "hal/ModuleCatalog.h"

Q_LOGGING_CATEGORY(lcCatalog, "hox.host.catalog")

namespace host {
namespace {

// Holds one library's catalog during a scan; `file` also serves to name the module already kept
// when a second one has its code.
struct Module {
  QString code;
  QString file;
  QList<ModuleEntry> windows;
};

// The module's catalog as its file carries it; nothing when the file carries none or one that
// lacks a code or a window's name, entry, menu or caption.
std::optional<Module> readCatalog(const QFileInfo& file) {
  // Reads the metadata from the file; the library is not loaded.
  const QJsonObject metaData = QPluginLoader(file.absoluteFilePath()).metaData();
  // A library without Qt plug-in metadata gives an empty object, hence an empty IID, and is turned
  // away here like a plug-in of another kind.
  if (metaData.value(QLatin1String("IID")).toString() != QLatin1String(HOX_MODULE_CATALOG_IID))
    return std::nullopt;
  // Qt puts the plug-in's own JSON under this key, beside the IID.
  const QJsonObject catalog = metaData.value(QLatin1String("MetaData")).toObject();
  Module module{catalog.value(QLatin1String("code")).toString().trimmed(), file.fileName(), {}};
  if (module.code.isEmpty()) return std::nullopt;
  // Declared once per module and copied into each of its windows. Blank names and values that are
  // not strings are skipped.
  QStringList cacheTables;
  for (const QJsonValue& table : catalog.value(QLatin1String("cacheTables")).toArray())
    if (!table.toString().trimmed().isEmpty()) cacheTables.append(table.toString().trimmed());
  for (const QJsonValue& item : catalog.value(QLatin1String("windows")).toArray()) {
    const QJsonObject window = item.toObject();
    ModuleEntry entry;
    entry.code = module.code;
    entry.libraryFile = module.file;
    entry.name = window.value(QLatin1String("name")).toString();
    entry.entryPoint = window.value(QLatin1String("entry")).toString();
    entry.menu = window.value(QLatin1String("menu")).toString();
    entry.caption = window.value(QLatin1String("caption")).toString();
    entry.cacheTables = cacheTables;
    // One incomplete window rejects the whole module, not just that window.
    if (entry.name.isEmpty() || entry.entryPoint.isEmpty() || entry.menu.isEmpty() ||
        entry.caption.isEmpty())
      return std::nullopt;
    module.windows.append(entry);
  }
  if (module.windows.isEmpty()) return std::nullopt;
  qCInfo(lcCatalog, "module %s (%s) in %s offers %lld window(s)", qPrintable(module.code),
         qPrintable(catalog.value(QLatin1String("caption")).toString()),
         qPrintable(file.absoluteFilePath()), static_cast<long long>(module.windows.size()));
  return module;
}

}  // namespace

QList<ModuleEntry> scanModules(const QString& dir) {
  QMap<QString, Module> byCode;  // by upper-case code, in code order
  // The name order decides which of two libraries with the same code is kept.
  const QFileInfoList files =
      QDir(dir).entryInfoList({QStringLiteral("*.so")}, QDir::Files | QDir::Readable, QDir::Name);
  for (const QFileInfo& file : files) {
    const std::optional<Module> module = readCatalog(file);
    if (!module) {
      qCWarning(lcCatalog, "%s carries no valid module catalog; it is not listed",
                qPrintable(file.absoluteFilePath()));
      continue;
    }
    // "ab1" and "AB1" count as the same code.
    const QString key = module->code.toUpper();
    if (byCode.contains(key)) {
      qCWarning(lcCatalog, "%s is a second module %s beside %s; it is not listed",
                qPrintable(file.absoluteFilePath()), qPrintable(module->code),
                qPrintable(byCode[key].file));
      continue;
    }
    byCode.insert(key, *module);
  }
  if (byCode.isEmpty()) qCWarning(lcCatalog, "no screen module found in %s", qPrintable(dir));
  QList<ModuleEntry> windows;
  // The map iterates by key as text, so a module "M10" comes before "M2".
  for (const Module& module : byCode) windows.append(module.windows);
  return windows;
}

const ModuleEntry* findModuleWindow(const QList<ModuleEntry>& windows, const QString& nameOrCode) {
  const QString wanted = nameOrCode.trimmed();
  // The names are searched through the whole list first, so a window named "X" is found even when
  // an earlier window's module has the code "X". The result points into `windows` and is valid
  // only as long as that list is neither changed nor destroyed.
  for (const ModuleEntry& window : windows)
    if (window.objectName().compare(wanted, Qt::CaseInsensitive) == 0) return &window;
  for (const ModuleEntry& window : windows)
    if (window.code.compare(wanted, Qt::CaseInsensitive) == 0) return &window;
  return nullptr;
}

QStringList moduleCacheTables(const QList<ModuleEntry>& windows) {
  QStringList tables;
  // Windows of one module repeat the same tables, and modules may share some; the first spelling
  // met is kept.
  for (const ModuleEntry& window : windows)
    for (const QString& table : window.cacheTables)
      if (!tables.contains(table, Qt::CaseInsensitive)) tables.append(table);
  return tables;
}

}  // namespace host
