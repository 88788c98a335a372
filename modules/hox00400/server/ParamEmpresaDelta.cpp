#include "hox00400/server/ParamEmpresaDelta.h"

#include <QJsonObject>

#include "wire/RpcFault.h"

namespace appserver::rdm {

namespace {

[[noreturn]] void invalid(const QString& reason) {
  throw wire::RpcFault(wire::rpc::kInvalidParams,
                       QStringLiteral("SetParamEmpresa: %1").arg(reason));
}

// For each of the delta's columns, the record column it carries.
QList<ParamEmpresaColumn> mapColumns(const QList<wire::FieldDef>& deltaFields) {
  const QList<wire::FieldDef>& known = paramEmpresaFields();
  // Equal counts, together with the refusal of unknown and repeated names below, make the mapping
  // a permutation: no record column can be left unfilled.
  if (deltaFields.size() != known.size())
    invalid(QStringLiteral("the delta has %1 columns, the record %2")
                .arg(deltaFields.size())
                .arg(known.size()));
  QList<ParamEmpresaColumn> mapping;
  std::array<bool, kParamEmpresaColumnCount> seen{};
  for (const wire::FieldDef& field : deltaFields) {
    int column = 0;
    while (column < known.size() && known.at(column).name != field.name) ++column;
    if (column == known.size()) invalid(QStringLiteral("unknown column %1").arg(field.name));
    if (seen[column]) invalid(QStringLiteral("column %1 appears twice").arg(field.name));
    if (known.at(column).kind != field.kind)
      invalid(QStringLiteral("column %1 has the wrong kind").arg(field.name));
    seen[column] = true;
    mapping.append(ParamEmpresaColumn(column));
  }
  return mapping;
}

bool hasKind(const QVariant& value, wire::FieldKind kind) {
  // Null fits both kinds, so a column that must have a value needs its own check later.
  if (value.isNull()) return true;
  const int type = value.typeId();
  // The type must match exactly: an integer in a Float column is refused, not converted.
  return kind == wire::FieldKind::Float ? type == QMetaType::Double : type == QMetaType::QString;
}

ParamEmpresaValues mapRow(const wire::Row& row, const QList<ParamEmpresaColumn>& mapping) {
  if (row.size() != mapping.size())
    invalid(
        QStringLiteral("a row has %1 values for %2 columns").arg(row.size()).arg(mapping.size()));
  ParamEmpresaValues values;
  for (int i = 0; i < row.size(); ++i) {
    const ParamEmpresaColumn column = mapping.at(i);
    if (!hasKind(row.at(i), paramEmpresaFields().at(column).kind))
      invalid(QStringLiteral("a value of column %1 has the wrong kind")
                  .arg(paramEmpresaFields().at(column).name));
    // PostgreSQL cannot store a NUL and SQLite cuts the text there: refused alike.
    if (row.at(i).typeId() == QMetaType::QString && row.at(i).toString().contains(QChar(0)))
      invalid(QStringLiteral("a value of column %1 holds a NUL character")
                  .arg(paramEmpresaFields().at(column).name));
    values[column] = row.at(i);
  }
  return values;
}

}  // namespace

QList<ParamEmpresaChange> readParamEmpresaDelta(const QJsonValue& packet) {
  if (!packet.isObject()) invalid(QStringLiteral("the argument is not a data packet"));
  wire::ChangeLog log;
  try {
    if (!wire::isChangeLogPacket(packet.toObject()))
      invalid(QStringLiteral("the argument is a record set, not a change log"));
    log = wire::decodeChangeLog(packet.toObject());
  } catch (const wire::PacketError& error) {
    invalid(QString::fromUtf8(error.what()));
  }
  if (log.changes.size() > kMaxDeltaChanges)
    invalid(QStringLiteral("the delta holds %1 changes; at most %2 are taken at once")
                .arg(log.changes.size())
                .arg(kMaxDeltaChanges));
  const QList<ParamEmpresaColumn> mapping = mapColumns(log.fields);
  QList<ParamEmpresaChange> changes;
  for (const wire::Change& change : log.changes) {
    ParamEmpresaChange mapped;
    mapped.kind = change.kind;
    if (change.kind != wire::ChangeKind::Inserted)
      mapped.original = mapRow(change.original, mapping);
    if (change.kind != wire::ChangeKind::Deleted) mapped.current = mapRow(change.current, mapping);
    changes.append(mapped);
  }
  return changes;
}

}  // namespace appserver::rdm
