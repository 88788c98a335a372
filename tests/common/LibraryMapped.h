#pragma once
// Whether a shared library is in the process, for the tests of loading and unloading modules.

#include <dlfcn.h>

#include <QFile>
#include <QString>

// Whether the library at `path` is mapped into the process (RTLD_NOLOAD never loads it).
inline bool Mapped(const QString& path) {
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}
