#pragma once
// The server's answer to "health": its version, how long it has run, the connections it holds
// and whether the database answers now (asked with a timeout of 2 s). Nothing else: no names,
// paths or secrets.

#include <QElapsedTimer>
#include <functional>

#include "appserver/DatabaseProbe.h"
#include "appserver/net/HealthService.h"

namespace appserver {

inline constexpr int kHealthDatabaseTimeoutMs = 2000;

class ServerHealth : public HealthService {
 public:
  explicit ServerHealth(hoxdb::DatabaseLocation location);

  // Where the count of connections comes from; set before the server serves.
  void setConnectionCount(std::function<int()> count) { connectionCount_ = std::move(count); }
  QJsonObject report() override;

 private:
  DatabaseProbe probe_;
  QElapsedTimer uptime_;
  std::function<int()> connectionCount_;
};

}  // namespace appserver
