#pragma once
// The command line of hox-appserver: the options of the server, or a "user" command.

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

#include "appserver/ServerLog.h"
#include "appserver/auth/UserCommand.h"

namespace appserver {

inline constexpr quint16 kDefaultPort = 4000;
inline constexpr int kMaxDbConnections = 256;
inline constexpr int kDefaultIdleTimeoutSeconds = 300;
inline constexpr int kDefaultFrameTimeoutSeconds = 30;
inline constexpr int kDefaultMaxBufferedMiB = 256;
inline constexpr int kDefaultLoginTimeoutSeconds = 10;
// The connections a site should be able to serve at once: fewer allowed by the open-file
// limit gives a warning at start; also the limit when the open-file limit cannot be read.
inline constexpr int kDefaultMaxConnections = 1000;
// The most connections --max-connections takes, and the default at most.
inline constexpr int kMaxConnectionsAllowed = 1000000;

struct ServerOptions {
  QHostAddress address = QHostAddress(QHostAddress::LocalHost);
  quint16 port = kDefaultPort;
  QString database = QStringLiteral(HOX_DEFAULT_DATABASE);
  bool demo = false;
  int dbConnections = 0;  // worker threads too; 0: chosen for the engine and the machine
  int idleTimeoutSeconds = kDefaultIdleTimeoutSeconds;
  int frameTimeoutSeconds = kDefaultFrameTimeoutSeconds;
  int maxBufferedMiB = kDefaultMaxBufferedMiB;
  int loginTimeoutSeconds = kDefaultLoginTimeoutSeconds;
  int maxConnections = 0;             // 0: what the open-file limit allows
  int maxConnectionsPerAddress = 0;   // 0: defaultConnectionsPerAddress(maxConnections)
  QString tlsCertificate;  // PEM files; both set or both empty
  QString tlsKey;
  bool requireLogin = false;
  bool insecure = false;
  LogLevel logLevel = LogLevel::Info;
  std::optional<auth::UserCommand> userCommand;  // set: manage users instead of serving
};

struct ParsedOptions {
  std::optional<ServerOptions> options;  // empty when the program should exit
  int exitCode = 0;  // then: 0 after --help or --version, 2 after a bad option, 1 after a
                     // config file that cannot be read or has a wrong line
  QString output;    // then: the help, the version or the error text
};

// Reads the command line, and the config file it names with --config (which must exist), else
// `defaultConfigFile` when that exists.
ParsedOptions parseServerOptions(const QStringList& arguments, const QString& defaultConfigFile);

// Database connections, and so worker threads, when --db-connections is not given: many for
// a database server, which runs requests side by side and makes each worker wait on the
// network (its sessions open as requests need them); few for SQLite, whose writers take
// turns on one file.
int defaultWorkerThreads(bool databaseServer, int cores);

// Connections one client address may hold when --max-connections-per-address is not given:
// a quarter of all, so that one address (a whole office behind one router, say) gets a fair
// part and no stranger gets every slot.
int defaultConnectionsPerAddress(int maxConnections);

}  // namespace appserver
