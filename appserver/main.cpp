// hox-appserver: serves the server objects of the modules' server parts linked into it over
// TCP and stores their records in SQLite or PostgreSQL. Operator log on stderr, in English.

#include <malloc.h>
#include <sys/resource.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "appserver/ServerHealth.h"
#include "appserver/ServerLog.h"
#include "appserver/ServerOptions.h"
#include "appserver/ServiceNotify.h"
#include "appserver/StopSignals.h"
#include "appserver/auth/Authenticator.h"
#include "appserver/auth/GrantStore.h"
#include "appserver/auth/RightsGate.h"
#include "appserver/auth/ServerProtection.h"
#include "appserver/auth/UserStore.h"
#include "appserver/net/RpcServer.h"
#include "appserver/net/ServerTls.h"
#include "appserver/parts/PartSetup.h"
#include "appserver/parts/ServerPartCatalog.h"
#include "db/ConnectionProvider.h"
#include "hox/Version.h"

namespace {

Q_LOGGING_CATEGORY(lcServer, "hox.appserver")

using namespace appserver;

// Migrates the schema of the server and its parts (and fills the demo data) on a connection
// of the main thread.
void prepareDatabase(hoxdb::ConnectionProvider& connections, const QList<ServerPart>& parts,
                     bool demo) {
  hoxdb::ThreadConnectionScope scope(connections);
  hoxdb::Connection& connection = connections.connectionForThisThread();
  const storage::SchemaMigration migration = migrateSchema(connection, parts);
  if (migration.foundVersion > 0 && migration.foundVersion < storage::kLatestSchemaVersion)
    qCInfo(lcServer, "database schema converted from version %d to %d (versions per part)",
           migration.foundVersion, storage::kLatestSchemaVersion);
  for (const storage::PartMigration& part : migration.parts)
    if (part.from < part.to)
      qCInfo(lcServer, "tables of %s migrated from version %d to %d", qPrintable(part.name),
             part.from, part.to);
  if (demo) {
    fillDemoData(connection, parts);
    qCInfo(lcServer, "demo data filled in");
  }
}

// The users the database holds already, read without creating or migrating anything: none
// when the SQLite file, the PostgreSQL schema or the table of users does not exist yet.
int existingUserCount(const hoxdb::DatabaseLocation& location) {
  if (location.engine == hoxdb::Engine::Sqlite && !QFileInfo(location.sqlitePath).isFile())
    return 0;
  hoxdb::Connection connection(location, QStringLiteral("hox-appserver-users"),
                               hoxdb::Connection::Missing::Refuse);
  // The former layout's version 4 added the users; every later layout has them.
  if (storage::schemaVersion(connection) < storage::kLastFormerSchemaVersion) return 0;
  return int(auth::UserStore(connection).names().size());
}

// Under systemd the database password may come as the credential "db-password"
// (LoadCredential= or SetCredential=) instead of HOX_DB_PASSWORD in an environment file.
void takePasswordFromCredential() {
  const QString directory = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
  if (!qEnvironmentVariableIsEmpty("HOX_DB_PASSWORD") || directory.isEmpty()) return;
  QFile file(QDir(directory).filePath(QStringLiteral("db-password")));
  if (!file.open(QIODevice::ReadOnly)) return;
  QByteArray password = file.readAll();
  while (password.endsWith('\n') || password.endsWith('\r')) password.chop(1);
  if (!password.isEmpty()) qputenv("HOX_DB_PASSWORD", password);
}

// "user list", "user passwd" and "user remove" on an SQLite file that is not there: say so
// instead of creating an empty database ("user add" creates it, to set up a new site).
bool userCommandNeedsMissingDatabase(const ServerOptions& options,
                                     const hoxdb::DatabaseLocation& location) {
  return options.userCommand->action != auth::UserCommand::Action::Add &&
         location.engine == hoxdb::Engine::Sqlite && !QFileInfo(location.sqlitePath).isFile();
}

// Open files besides the connections' sockets: each worker's database files and event loop,
// the listener, the log.
rlim_t filesBesideConnections(int workerThreads) {
  return 8 * rlim_t(workerThreads) + 64;
}

// Room for as many open files as the server needs: one socket per connection allowed, and
// the rest. A default soft limit of 1024 would otherwise stop the accepting short of the
// connection limit. Without --max-connections, the limit is what the hard limit leaves room
// for; with it, a hard limit too low is an error.
void fitConnectionsToOpenFiles(RpcServerOptions& options, int requested) {
  const rlim_t beside = filesBesideConnections(options.workerThreads);
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    options.maxConnections = requested > 0 ? requested : kDefaultMaxConnections;
    return;
  }
  const rlim_t hard = limit.rlim_max;
  const rlim_t room = hard > beside ? hard - beside : 0;
  if (requested > 0 && rlim_t(requested) > room)
    throw std::runtime_error(
        QStringLiteral("--max-connections %1 needs %2 open files, the hard limit is %3")
            .arg(requested)
            .arg(qulonglong(rlim_t(requested) + beside))
            .arg(qulonglong(hard))
            .toStdString());
  options.maxConnections =
      requested > 0 ? requested : int(std::clamp<rlim_t>(room, 1, rlim_t(kMaxConnectionsAllowed)));
  if (requested <= 0 && options.maxConnections < kDefaultMaxConnections)
    qCWarning(lcServer,
              "open files limited to %llu: at most %d connections at once (raise the hard "
              "limit, LimitNOFILE, for more)",
              static_cast<unsigned long long>(hard), options.maxConnections);
  const rlim_t wanted = rlim_t(options.maxConnections) + beside;
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = wanted;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
    qCWarning(lcServer, "could not raise the open-file limit to %llu",
              static_cast<unsigned long long>(wanted));
}

int run(const ServerOptions& options) {
  const QList<ServerPart> parts = registeredServerParts();
  const hoxdb::DatabaseLocation location = hoxdb::DatabaseLocation::parse(options.database);
  if (options.userCommand) {
    if (userCommandNeedsMissingDatabase(options, location)) {
      std::fprintf(stderr, "hox-appserver: the database %s does not exist\n",
                   qPrintable(location.displayText()));
      return 1;
    }
    hoxdb::ConnectionProvider connections(location);
    prepareDatabase(connections, parts, false);
    return auth::runUserCommand(*options.userCommand, connections);
  }
  qCInfo(lcServer, "hox-appserver " HOX_VERSION_TEXT " starting");
  qCInfo(lcServer, "database %s", qPrintable(location.displayText()));

  // Everything that can refuse the start is checked before the database is created or
  // migrated, so that a refused start leaves the disk as it was.
  const bool tls = !options.tlsCertificate.isEmpty();
  std::shared_ptr<ServerTls> tlsConfiguration;
  if (tls) {
    tlsConfiguration = ServerTls::fromFiles(options.tlsCertificate, options.tlsKey);
    for (const QString& warning : tlsConfiguration->warnings())
      qCWarning(lcServer, "WARNING: %s", qPrintable(warning));
  }
  const auth::ProtectionDecision protection = auth::decideProtection(
      {options.address, tls, options.requireLogin, options.insecure, existingUserCount(location)});
  if (!protection.refusal.isEmpty()) {
    qCCritical(lcServer, "cannot start: %s", qPrintable(protection.refusal));
    return 1;
  }
  if (!protection.warning.isEmpty()) qCWarning(lcServer, "%s", qPrintable(protection.warning));

  hoxdb::ConnectionProvider connections(location);
  prepareDatabase(connections, parts, options.demo);

  // Where a login is required, every call is checked against the user's rights; elsewhere
  // everybody may do everything.
  const ServerRegistry registry = serverObjectRegistry(
      parts, connections, protection.loginRequired ? auth::rightsGate() : MethodGate{});
  qCInfo(lcServer, "serving %s", qPrintable(registry.names().join(QStringLiteral(", "))));
  RpcServerOptions serverOptions;
  serverOptions.address = options.address;
  serverOptions.port = options.port;
  const bool postgres = connections.location().engine == hoxdb::Engine::Postgres;
  serverOptions.workerThreads = options.dbConnections > 0
                                    ? options.dbConnections
                                    : defaultWorkerThreads(postgres, QThread::idealThreadCount());
  qCInfo(lcServer, "at most %d database connections, %s", serverOptions.workerThreads,
         postgres ? "each opened when a request first needs it" : "opened at start");
  serverOptions.idleTimeoutMs = options.idleTimeoutSeconds * 1000;
  serverOptions.frameTimeoutMs = options.frameTimeoutSeconds * 1000;
  serverOptions.maxBufferedBytes = qint64(options.maxBufferedMiB) * 1024 * 1024;
  serverOptions.tls = tlsConfiguration;
  serverOptions.loginTimeoutMs = options.loginTimeoutSeconds * 1000;
  serverOptions.login =
      std::make_shared<auth::Authenticator>(connections, protection.loginRequired);
  serverOptions.rights = std::make_shared<auth::StoredRights>(connections);
  const auto health = std::make_shared<ServerHealth>(location);
  serverOptions.health = health;
  qCInfo(lcServer, "TLS %s, login %s", tls ? "on" : "off",
         protection.loginRequired ? "required" : "not required");
  fitConnectionsToOpenFiles(serverOptions, options.maxConnections);
  serverOptions.maxConnectionsPerAddress =
      options.maxConnectionsPerAddress > 0
          ? options.maxConnectionsPerAddress
          : defaultConnectionsPerAddress(serverOptions.maxConnections);
  qCInfo(lcServer, "at most %d connections, %d per client address", serverOptions.maxConnections,
         serverOptions.maxConnectionsPerAddress);
  RpcServer server(registry, serverOptions, databaseWorkerHooks(connections));
  health->setConnectionCount([&server] { return server.connectionCount(); });
  // The handlers come before the listening line and the readiness: a stop sent as soon as
  // either is seen ends the server cleanly instead of killing it.
  StopSignals stopSignals([](int signal) {
    qCInfo(lcServer, "signal %d received, stopping", signal);
    QCoreApplication::quit();
  });
  server.start();
  notifyReady(QStringLiteral("serving"));
  QCoreApplication::exec();
  notifyStopping();
  server.stop();
  qCInfo(lcServer, "stopped");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Buffers from 64 KiB up get mappings of their own, given back to the system when freed:
  // the long lines of abusive clients then leave no heap behind that the server cannot return,
  // and its memory stays near what the buffer budget allows.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("hox-appserver"));
  installServerLog();
  takePasswordFromCredential();

  const ParsedOptions parsed = parseServerOptions(QCoreApplication::arguments(),
                                                  QStringLiteral(HOX_SYSCONFDIR "/appserver.conf"));
  if (!parsed.options) {
    std::fputs(qPrintable(parsed.output), parsed.exitCode == 0 ? stdout : stderr);
    return parsed.exitCode;
  }
  setServerLogLevel(parsed.options->logLevel);
  try {
    return run(*parsed.options);
  } catch (const hoxdb::DatabaseError& error) {
    qCCritical(lcServer, "cannot start: %s", error.what());
  } catch (const RpcServerError& error) {
    qCCritical(lcServer, "cannot start: %s", error.what());
  } catch (const std::exception& error) {
    qCCritical(lcServer, "cannot start: %s", error.what());
  }
  return 1;
}
