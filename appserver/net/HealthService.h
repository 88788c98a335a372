#pragma once
// What the RPC server answers to "health": whether the server can serve now. `report` runs on
// a worker thread (several at once) and must answer within a few seconds whatever the
// database does; it tells nothing that identifies the site (no names, paths or secrets).

#include <QJsonObject>

namespace appserver {

class HealthService {
 public:
  virtual ~HealthService() = default;
  virtual QJsonObject report() = 0;
};

}  // namespace appserver
