#pragma once
// The reads behind the remote data module's Get methods. Each writes the method's result
// straight from the database's rows, its field list written once per method; all throw
// hoxdb::DatabaseError.

#include <QString>

#include "db/Connection.h"
#include "wire/JsonText.h"
#include "wire/Packet.h"
#include "wire/RecordSetReply.h"

namespace appserver::rdm {

// The company's parameter record (eleven columns), or no row when it has none.
wire::JsonText readParamEmpresa(hoxdb::Connection& connection, const QString& cdEmpresa);
// One row, CONTADOR: how many asset classifications of the company are coded with the mask
// stored in its parameter record (0 without a record).
wire::JsonText readMaskJaCad(hoxdb::Connection& connection, const QString& cdEmpresa);
// How many classifications of the company are coded with `mask`.
int countClassificationsWithMask(hoxdb::Connection& connection, const QString& cdEmpresa,
                                 const QVariant& mask);
// All supplier types in code order (selector "T"), else the one of `cdTipoForn`.
wire::JsonText readTipoForn(hoxdb::Connection& connection, const QString& cdTipoForn,
                            const QString& selector);

// Writes the current row of `rows` into `reply`: NULL as null, each other value as its
// field's kind, read by the engine without an intermediate value.
void writeRow(wire::RecordSetReply& reply, const hoxdb::Rows& rows);

}  // namespace appserver::rdm
