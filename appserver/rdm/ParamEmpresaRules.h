#pragma once
// The checks a parameter record passes before it is stored, the same ones the screen makes
// and those that only the server can make (the company and supplier type exist).

#include <QString>
#include <optional>

#include "ParamEmpresaColumns.h"
#include "db/Connection.h"

namespace appserver::rdm {

// The refusal message for the first rule the record breaks, or nothing when it passes.
// Throws hoxdb::DatabaseError.
std::optional<QString> checkParamEmpresa(hoxdb::Connection& connection,
                                         const ParamEmpresaValues& record);

// Refuses a change of a column that is not stored (the names joined in from EMPRESA and
// TIPOFORN): it would be answered as saved and never kept. `original` is null for an insert.
std::optional<QString> checkUnstoredColumns(const ParamEmpresaValues* original,
                                            const ParamEmpresaValues& current);

}  // namespace appserver::rdm
