#pragma once
// Reads the change log that SetParamEmpresa receives into the record's own columns. The
// delta's column names are matched against the known field list, never used as SQL.

#include <QJsonValue>
#include <QList>

#include "hox00400/shared/ParamEmpresaColumns.h"
#include "wire/Packet.h"

namespace appserver::rdm {

struct ParamEmpresaChange {
  wire::ChangeKind kind = wire::ChangeKind::Modified;
  ParamEmpresaValues original;  // all null for inserted rows
  ParamEmpresaValues current;   // all null for deleted rows
};

// The most changes one SetParamEmpresa may carry: the screen sends the one record it edits,
// and each save's transaction stays short.
inline constexpr int kMaxDeltaChanges = 16;

// Throws wire::RpcFault(kInvalidParams) when the value is not a change-log packet with
// exactly the eleven columns of the parameter record in their kinds (in any order), with
// more than kMaxDeltaChanges changes, or with a text holding a NUL character.
QList<ParamEmpresaChange> readParamEmpresaDelta(const QJsonValue& packet);

}  // namespace appserver::rdm
