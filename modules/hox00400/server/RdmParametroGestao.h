#pragma once
// The server object "HOX00400.rdmParametroGestao": the company parameters of the asset
// management screen. Methods (positional arguments; each answers an encoded
// wire::ServerResult):
//   GetEmpresa(cdEmpresa)            the company's parameter record, or no row
//   GetMaskJaCad(cdEmpresa)          CONTADOR: classifications coded with the stored mask
//   GetTipoForn(cdTipoForn, selector) all supplier types with "T", else the one code
//   SetParamEmpresa(delta)           applies a change log of the parameter record and
//                                    writes its history
//   GetHistorico(cdEmpresa[, before]) the company's history, newest first, a page at a time
// No method changes or deletes the history.
// A refusal carries a Portuguese message; a failure of the database is logged and refused
// with a generic message (a lost connection is logged once by the database layer). A save
// whose COMMIT failed is answered by what the database then shows: stored, not stored, or,
// when that cannot be told, a message that says so. Reads are
// retried once after the connection was lost and opened again. A delta that does not fit the
// record throws wire::RpcFault(kInvalidParams).

#include "appserver/parts/ServerPart.h"

namespace appserver::rdm {

// The server object with its method table.
ServerObject parametroGestaoServerObject();

}  // namespace appserver::rdm
