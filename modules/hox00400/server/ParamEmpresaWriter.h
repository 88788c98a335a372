#pragma once
// Applies the changes of a SetParamEmpresa delta to PARAMEMPRESA, all in one transaction:
// every change is checked and applied, or none is. Updates are optimistic: they apply only
// while the stored row still holds the delta's original values. Deletes are refused. Each
// stored change adds its changed columns to the history, in the same transaction.

#include <QList>
#include <QString>
#include <optional>

#include "hox00400/server/ParamEmpresaDelta.h"
#include "appserver/net/SessionIdentity.h"
#include "db/Connection.h"

namespace appserver::rdm {

// Nothing when every change was stored, with its history rows by `author`; the refusal
// message when one was refused (and nothing was stored, history neither). Throws
// hoxdb::DatabaseError for a failure of the database.
std::optional<QString> applyParamEmpresaChanges(hoxdb::Connection& connection,
                                                QList<ParamEmpresaChange> changes,
                                                const SessionIdentity& author);

}  // namespace appserver::rdm
