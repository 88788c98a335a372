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
#include "wire/ServerResult.h"

namespace appserver::rdm {

// Why a save was refused: the message for the user, and whether a rule refused it or another
// user's change (a rule refusal says too when another user has changed the record as well).
struct SaveRefusal {
  QString message;
  wire::RefusalKind kind = wire::RefusalKind::Rule;
  bool conflictToo = false;
};

// Nothing when every change was stored, with its history rows by `author`; the refusal
// when one was refused (and nothing was stored, history neither). Throws
// hoxdb::DatabaseError for a failure of the database.
std::optional<SaveRefusal> applyParamEmpresaChanges(hoxdb::Connection& connection,
                                                    QList<ParamEmpresaChange> changes,
                                                    const SessionIdentity& author);

}  // namespace appserver::rdm
