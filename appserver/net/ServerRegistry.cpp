/*
 * Keeps the factories in a hash, by exact name.
 */
#include "appserver/net/ServerRegistry.h"

namespace appserver {

void ServerRegistry::add(const QString& name, RemoteDataModuleFactory factory) {
  factories_.insert(name, std::move(factory));
}

const RemoteDataModuleFactory* ServerRegistry::find(const QString& name) const {
  const auto it = factories_.constFind(name);
  // Points into the hash, so it must not be kept across a later add.
  return it == factories_.constEnd() ? nullptr : &it.value();
}

QStringList ServerRegistry::names() const {
  QStringList names = factories_.keys();
  // QHash has no fixed order.
  names.sort();
  return names;
}

}  // namespace appserver
