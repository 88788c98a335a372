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

// How far one save got, so that after a failed COMMIT the server can find out whether the
// save was stored: its history rows carry its moment and the client's address, which no
// other save shares.
struct SaveAttempt {
  QString moment{};         // of its history rows (the caller sets it)
  QString company{};        // of its first history row; empty while it has none
  bool commitSent = false;  // the COMMIT went out: a failure from here leaves the outcome open
};

// Nothing when every change was stored, with its history rows by `author`; the refusal
// when one was refused (and nothing was stored, history neither). Throws
// hoxdb::DatabaseError for a failure of the database.
std::optional<SaveRefusal> applyParamEmpresaChanges(hoxdb::Connection& connection,
                                                QList<ParamEmpresaChange> changes,
                                                const SessionIdentity& author,
                                                SaveAttempt& attempt);

// After a failed COMMIT of `attempt`: whether the save was stored, read on `connection`
// (opened again when it was lost, and tried for a few seconds while the database comes
// back); nothing when that cannot be told.
std::optional<bool> findSaveOutcome(hoxdb::Connection& connection, const SaveAttempt& attempt,
                                    const SessionIdentity& author);

}  // namespace appserver::rdm
