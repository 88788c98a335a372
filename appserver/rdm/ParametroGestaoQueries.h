#pragma once
// The reads behind the remote data module's Get methods. Each returns the record set that
// the method answers with; all throw storage::StorageError.

#include <QSqlDatabase>
#include <QString>

#include "wire/Packet.h"

namespace appserver::rdm {

// The company's parameter record (eleven columns), or no row when it has none.
wire::RecordSet readParamEmpresa(const QSqlDatabase& db, const QString& cdEmpresa);
// One row, CONTADOR: how many asset classifications of the company are coded with the mask
// stored in its parameter record (0 without a record).
wire::RecordSet readMaskJaCad(const QSqlDatabase& db, const QString& cdEmpresa);
// How many classifications of the company are coded with `mask`.
int countClassificationsWithMask(const QSqlDatabase& db, const QString& cdEmpresa,
                                 const QVariant& mask);
// All supplier types in code order (selector "T"), else the one of `cdTipoForn`.
wire::RecordSet readTipoForn(const QSqlDatabase& db, const QString& cdTipoForn,
                             const QString& selector);

}  // namespace appserver::rdm
