#pragma once
// The checks a parameter record passes before it is stored, the same ones the screen makes
// and those that only the server can make (the company and supplier type exist).

#include <QString>
#include <optional>

#include "hox00400/shared/ParamEmpresaColumns.h"
#include "db/Connection.h"

namespace appserver::rdm {

// The refusal message for the first rule of the record's own values that it breaks, or
// nothing when it passes. With `original` (a modified row) a rule is checked only when the
// change touches a column it reads: a stored value that the change leaves alone is never a
// reason to refuse it. Without it (an inserted row) every rule is checked.
std::optional<QString> checkParamEmpresa(const ParamEmpresaValues& record,
                                         const ParamEmpresaValues* original = nullptr);

// The refusal message when the company or the supplier type that the record names is not
// stored (or is a text no stored code can be), or nothing. The database's foreign keys make
// the same checks at the save; this finds which one a refused save broke. Throws
// hoxdb::DatabaseError.
std::optional<QString> checkReferences(hoxdb::Connection& connection,
                                       const ParamEmpresaValues& record);

// Refuses a change of a column that is not stored (the names joined in from EMPRESA and
// TIPOFORN): it would be answered as saved and never kept. `original` is null for an insert.
std::optional<QString> checkUnstoredColumns(const ParamEmpresaValues* original,
                                            const ParamEmpresaValues& current);

}  // namespace appserver::rdm
