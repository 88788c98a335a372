#include "hox00400/shared/ParamEmpresaColumns.h"

namespace appserver::rdm {

const QList<wire::FieldDef>& paramEmpresaFields() {
  using wire::FieldKind;
  static const QList<wire::FieldDef> fields = {
      {QStringLiteral("CDEMPRESA"), FieldKind::Text, 2, {}},
      {QStringLiteral("CDTIPOFORN"), FieldKind::Text, 3, {}},
      {QStringLiteral("CDPICTBEM"), FieldKind::Text, 20, {}},
      {QStringLiteral("VRMINDEPBEM"), FieldKind::Float, 0, {}},
      {QStringLiteral("IDTPCALCDEPREC"), FieldKind::Text, 1, {}},
      {QStringLiteral("NRDIAAQUIBEM"), FieldKind::Text, 2, {}},
      {QStringLiteral("NMEMPRESA"), FieldKind::Text, 40, {}},
      {QStringLiteral("NMTIPOFORN"), FieldKind::Text, 40, {}},
      {QStringLiteral("IDAGRUPCONTATIV"), FieldKind::Text, 1, {}},
      {QStringLiteral("IDUSAPTRBAIX"), FieldKind::Text, 1, {}},
      {QStringLiteral("IDAGRUPAITEM"), FieldKind::Text, 1, {}},
  };
  return fields;
}

}  // namespace appserver::rdm
