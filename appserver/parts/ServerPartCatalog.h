#pragma once
// The server parts linked into this program. Each part's library registers itself with a
// static ServerPartRegistration; the programs and test servers that want it link its library
// whole, so that nothing else has to name it.

#include <QList>

#include "appserver/parts/ServerPart.h"

namespace appserver {

// Registers the part that `describe` makes, at static initialisation. Declare one at
// namespace scope in the part's library:
//   const appserver::ServerPartRegistration kRegistration(&describeMyPart);
class ServerPartRegistration {
 public:
  explicit ServerPartRegistration(ServerPart (*describe)());
};

// The registered parts, ordered by name.
QList<ServerPart> registeredServerParts();

}  // namespace appserver
