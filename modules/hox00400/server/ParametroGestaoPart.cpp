// Registers the screen's server part with the server: its server object, tables and demo data.

#include "appserver/parts/ServerPartCatalog.h"
#include "hox00400/server/ParametroGestaoTables.h"
#include "hox00400/server/RdmParametroGestao.h"

namespace appserver::rdm {

namespace {

ServerPart describeParametroGestao() {
  return {QStringLiteral("HOX00400"),
          parametroGestaoSchema(),
          fillParametroGestaoDemoData,
          {parametroGestaoServerObject()}};
}

const ServerPartRegistration kRegistration(&describeParametroGestao);

}  // namespace

}  // namespace appserver::rdm
