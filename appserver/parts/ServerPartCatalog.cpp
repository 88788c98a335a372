/*
 * Collects the describe functions of the linked parts at static initialisation and calls them when
 * the list is requested.
 */
#include "appserver/parts/ServerPartCatalog.h"

#include <algorithm>

namespace appserver {

namespace {

// Filled during static initialisation, before main; read afterwards.
QList<ServerPart (*)()>& registrations() {
  // Created on first use, so registrations from other source files work in whatever order they are
  // initialised.
  static QList<ServerPart (*)()> list;
  return list;
}

}  // namespace

ServerPartRegistration::ServerPartRegistration(ServerPart (*describe)()) {
  registrations().append(describe);
}

QList<ServerPart> registeredServerParts() {
  QList<ServerPart> parts;
  for (ServerPart (*describe)() : registrations()) parts.append(describe());
  // Registration order depends on linking; sorting makes the result repeatable.
  std::sort(parts.begin(), parts.end(),
            [](const ServerPart& a, const ServerPart& b) { return a.name < b.name; });
  return parts;
}

}  // namespace appserver
