/*
 * Builds the health report from a fresh database probe, a clock started at construction and a
 * connection counter supplied later.
 */
#include "appserver/ServerHealth.h"

#include "hox/Version.h"

namespace appserver {

ServerHealth::ServerHealth(hoxdb::DatabaseLocation location) : probe_(std::move(location)) {
  uptime_.start();
}

QJsonObject ServerHealth::report() {
  const bool databaseAnswers = probe_.answers(kHealthDatabaseTimeoutMs);
  // The uptime is cut to whole seconds, so 1999 ms reports 1; connections read 0 until a counter
  // is set.
  return {
      {QStringLiteral("version"), QStringLiteral(HOX_VERSION_TEXT)},
      {QStringLiteral("uptimeSeconds"), double(uptime_.elapsed() / 1000)},
      {QStringLiteral("connections"), connectionCount_ ? connectionCount_() : 0},
      {QStringLiteral("database"),
       databaseAnswers ? QStringLiteral("answers") : QStringLiteral("does not answer")},
  };
}

}  // namespace appserver
