/*
 * Combines the parts' separate contributions into what the server runs on: one schema migration,
 * one demo data transaction, one registry of object factories and the per-thread database hooks.
 * The registry's factories rely on those hooks having opened the calling thread's connection
 * first.
 */
#include "appserver/parts/PartSetup.h"

#include <stdexcept>

#include "db/WriteTransaction.h"

namespace appserver {

storage::SchemaMigration migrateSchema(hoxdb::Connection& connection,
                                       const QList<ServerPart>& parts) {
  QList<storage::SchemaPart> schemas;
  for (const ServerPart& part : parts) schemas.append({part.name, part.schema});
  return storage::migrateSchema(connection, schemas);
}

void fillDemoData(hoxdb::Connection& connection, const QList<ServerPart>& parts) {
  // A part that throws leaves before commit(), so the parts filled before it are not committed
  // either.
  hoxdb::WriteTransaction transaction(connection);
  for (const ServerPart& part : parts)
    if (part.fillDemoData) part.fillDemoData(connection);
  transaction.commit();
}

ServerRegistry serverObjectRegistry(const QList<ServerPart>& parts,
                                    hoxdb::ConnectionProvider& connections, MethodGate gate) {
  ServerRegistry registry;
  for (const ServerPart& part : parts) {
    for (const ServerObject& object : part.objects) {
      // Catches a repeated name within one part as well as between two.
      if (registry.find(object.name))
        throw std::invalid_argument(
            QStringLiteral("two server parts offer \"%1\"").arg(object.name).toStdString());
      // One immutable copy serves the modules of all connections and does not depend on `parts`
      // staying alive.
      auto shared = std::make_shared<const ServerObject>(object);
      // The connection is looked up when the factory runs, not here, so each module gets the one
      // of the thread that creates it.
      registry.add(object.name,
                   [shared, gate, &connections]() -> std::unique_ptr<RemoteDataModule> {
                     return std::make_unique<MethodTableModule>(
                         shared, connections.connectionForThisThread(), gate);
                   });
    }
  }
  return registry;
}

WorkerHooks databaseWorkerHooks(hoxdb::ConnectionProvider& connections) {
  return {[&connections] { connections.openForThisThread(); },
          [&connections] { connections.closeForThisThread(); }};
}

}  // namespace appserver
