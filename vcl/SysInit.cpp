#include "vcl/SysInit.h"

#include <QFileInfo>
#include <QLocale>
#include <QMutex>

namespace {
// Both live until the process ends, never destroyed: a module still mapped at exit removes
// itself from the list after this library's static objects are gone.
QMutex& ListLock() {
  static auto* lock = new QMutex;
  return *lock;
}
QList<TLibModule*>& List() {
  static auto* modules = new QList<TLibModule*>;
  return *modules;
}
}  // namespace

void RegisterModule(TLibModule* module) {
  QMutexLocker locker(&ListLock());
  if (!List().contains(module)) List().prepend(module);
}

void UnregisterModule(TLibModule* module) {
  QMutexLocker locker(&ListLock());
  List().removeAll(module);
}

QList<TLibModule*> LibModuleList() {
  QMutexLocker locker(&ListLock());
  return List();
}

QString FindResourceModule(const QString& moduleFileName) {
  const QString locale = QLocale().name();  // "pt_BR"
  const QString language = locale.section(QLatin1Char('_'), 0, 0);
  for (const QString& suffix : {locale, language}) {
    const QString candidate = moduleFileName + QLatin1Char('.') + suffix;
    if (QFileInfo(candidate).isFile()) return candidate;
  }
  return {};
}
