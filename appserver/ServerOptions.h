#pragma once
// The command line of hox-appserver.

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <optional>

namespace appserver {

inline constexpr quint16 kDefaultPort = 4000;
inline constexpr int kDefaultThreads = 4;
inline constexpr int kMaxThreads = 256;

struct ServerOptions {
  QHostAddress address = QHostAddress(QHostAddress::LocalHost);
  quint16 port = kDefaultPort;
  QString database = QStringLiteral("hox00400.db");
  bool demo = false;
  int threads = kDefaultThreads;
};

struct ParsedOptions {
  std::optional<ServerOptions> options;  // empty when the program should exit
  int exitCode = 0;                      // then: 0 after --help, 2 after a bad option
  QString output;                        // then: the help or the error text
};

ParsedOptions parseServerOptions(const QStringList& arguments);

}  // namespace appserver
