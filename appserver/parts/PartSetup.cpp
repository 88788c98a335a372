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
  // A PostgreSQL session is a process of the database server: a worker opens its own once a
  // request needs it, so that an idle server holds none. An SQLite connection costs nothing
  // there, and opening it at once pins the file the server started on (a file replaced
  // later is then refused, never opened in its place).
  const hoxdb::Connection::Opening opening =
      connections.location().engine == hoxdb::Engine::Postgres
          ? hoxdb::Connection::Opening::OnFirstUse
          : hoxdb::Connection::Opening::Now;
  return {[&connections, opening] { connections.openForThisThread(opening); },
          [&connections] { connections.closeForThisThread(); }};
}

}  // namespace appserver
