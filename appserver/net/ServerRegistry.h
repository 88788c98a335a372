#pragma once
// The server objects that a server offers, by the name that a connection's "open" gives.
// Filled before the server starts and only read afterwards, from every worker thread.

#include <QHash>
#include <QString>
#include <QStringList>

#include "appserver/net/RemoteDataModule.h"

namespace appserver {

class ServerRegistry {
 public:
  // Adds (or replaces) the factory of one server object, such as "ABC00000.rdmName".
  void add(const QString& name, RemoteDataModuleFactory factory);
  // The factory of that name (compared exactly), or nullptr.
  const RemoteDataModuleFactory* find(const QString& name) const;
  QStringList names() const;

 private:
  QHash<QString, RemoteDataModuleFactory> factories_;
};

}  // namespace appserver
