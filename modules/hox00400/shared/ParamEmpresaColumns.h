#pragma once
// The columns of the company parameter record as the screen's record set holds them: eleven
// fields in a fixed order. Nine are stored in PARAMEMPRESA; the two names are joined in from
// EMPRESA and TIPOFORN and never written.

#include <QList>
#include <QString>
#include <QVariant>
#include <array>

#include "wire/Packet.h"

namespace appserver::rdm {

enum ParamEmpresaColumn {
  CDEMPRESA,
  CDTIPOFORN,
  CDPICTBEM,
  VRMINDEPBEM,
  IDTPCALCDEPREC,
  NRDIAAQUIBEM,
  NMEMPRESA,
  NMTIPOFORN,
  IDAGRUPCONTATIV,
  IDUSAPTRBAIX,
  IDAGRUPAITEM,
  kParamEmpresaColumnCount
};

// One record's values, indexed by ParamEmpresaColumn; a null QVariant is SQL NULL.
using ParamEmpresaValues = std::array<QVariant, kParamEmpresaColumnCount>;

// The eleven field definitions, in column order.
const QList<wire::FieldDef>& paramEmpresaFields();

// The stored columns, in the order the SQL statements of the writer name them.
inline constexpr std::array<ParamEmpresaColumn, 9> kStoredColumns = {
    CDEMPRESA,    CDTIPOFORN,      CDPICTBEM,    VRMINDEPBEM, IDTPCALCDEPREC,
    NRDIAAQUIBEM, IDAGRUPCONTATIV, IDUSAPTRBAIX, IDAGRUPAITEM};

}  // namespace appserver::rdm
