#include "hox00400/server/ParametroGestaoQueries.h"

#include "hox00400/shared/ParamEmpresaColumns.h"
#include "hox00400/shared/ParametroGestaoSql.h"

namespace appserver::rdm {

namespace {

const QString kSelectParamEmpresa = QString::fromLatin1(hox00400::sql::kSelectParamEmpresa);
const QString kCountMaskJaCad = QString::fromLatin1(hox00400::sql::kCountMaskJaCad);
const QString kCountWithMask = QString::fromLatin1(hox00400::sql::kCountWithMask);
const QString kSelectAllTipoForn = QString::fromLatin1(hox00400::sql::kSelectAllTipoForn);
const QString kSelectOneTipoForn = QString::fromLatin1(hox00400::sql::kSelectOneTipoForn);

// next() has to come first, as it moves onto the first row; a result without rows counts as 0.
int readCount(hoxdb::Rows rows) {
  return rows.next() ? rows.value(0).toInt() : 0;
}

}  // namespace

void writeRow(wire::RecordSetReply& reply, const hoxdb::Rows& rows) {
  reply.beginRow();
  const QList<wire::FieldDef>& fields = reply.fields();
  // Columns and fields are paired by position, so the SELECT must list its columns in the order of
  // the reply's fields.
  for (int column = 0; column < fields.size(); ++column) {
    // NULL is tested before the kind: company 02's missing supplier type goes out as null, company
    // 01's empty day as text.
    if (rows.isNull(column))
      reply.null();
    else if (fields.at(column).kind == wire::FieldKind::Float)
      reply.number(rows.number(column));
    else
      reply.text(rows.text(column));
  }
  reply.endRow();
}

wire::JsonText readParamEmpresa(hoxdb::Connection& connection, const QString& cdEmpresa) {
  // Built on the first call and reused, as the fields are the same for each company; C++
  // initialises it once even when threads arrive together.
  static const wire::RecordSetReplyKind kind(paramEmpresaFields());
  wire::RecordSetReply reply(kind);
  hoxdb::Rows rows = connection.exec(kSelectParamEmpresa, {cdEmpresa});
  while (rows.next()) writeRow(reply, rows);
  return reply.finish();
}

wire::JsonText readMaskJaCad(hoxdb::Connection& connection, const QString& cdEmpresa) {
  static const wire::RecordSetReplyKind kind(
      {{QStringLiteral("CONTADOR"), wire::FieldKind::Float, 0, {}}});
  wire::RecordSetReply reply(kind, 128);
  reply.beginRow();
  reply.number(readCount(connection.exec(kCountMaskJaCad, {cdEmpresa})));
  reply.endRow();
  return reply.finish();
}

// Unlike readMaskJaCad, this takes the mask from its caller: the writer passes the one being given
// up, not the new one.
int countClassificationsWithMask(hoxdb::Connection& connection, const QString& cdEmpresa,
                                 const QVariant& mask) {
  return readCount(connection.exec(kCountWithMask, {cdEmpresa, mask}));
}

wire::JsonText readTipoForn(hoxdb::Connection& connection, const QString& cdTipoForn,
                            const QString& selector) {
  static const wire::RecordSetReplyKind kind(
      {{QStringLiteral("CDTIPOFORN"), wire::FieldKind::Text, 3, {}},
       {QStringLiteral("NMTIPOFORN"), wire::FieldKind::Text, 40, {}}});
  wire::RecordSetReply reply(kind);
  hoxdb::Rows rows = selector == QLatin1String("T")
                         ? connection.exec(kSelectAllTipoForn)
                         : connection.exec(kSelectOneTipoForn, {cdTipoForn});
  while (rows.next()) writeRow(reply, rows);
  return reply.finish();
}

}  // namespace appserver::rdm
