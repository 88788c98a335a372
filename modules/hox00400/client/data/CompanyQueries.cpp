// The two read-only queries on table EMPRESA, over the host's shared database connection:
// the company list behind the lookup and the check of one typed code.

#include "hox00400/client/screen/Cli_Hox00400.h"
#include "hal/Dbgeral.h"

namespace {

// The same lines go into every SQL property, so a statement passed here has to be valid for each
// database they serve.
void ApplyQuerySettings(TADOIBQuery* query, const QStringList& lines) {
  query->SetSQL(lines);
  query->SetSQL_ORACLE(lines);
  query->SetSQL_MSSQL(lines);
  query->SetSQL_IB(lines);
  // Without the shared data module the query is still built, but it gets no connection from here.
  if (dtmDBGeral) {
    query->SetADOConnection(dtmDBGeral->adcGeral);
    query->SetDataBase(dtmDBGeral->dtbGeral);
    query->SetTransaction(dtmDBGeral->ibtGeral);
  }
  query->SetADOCursorLocation(clUseClient);
  query->SetADOCursorType(ctKeyset);
  query->SetADOLockType(ltReadOnly);
  query->SetADOCacheSize(1);
  // Zero means no limit on the number of rows.
  query->SetADOMaxRecords(0);
  query->SetADOEnableBCD(false);
  query->SetADOExecuteOptions({});
  query->SetADOFiltered(false);
  query->SetADOMarshalOptions(moMarshalAll);
  query->SetADOPrepared(false);
  query->SetParamCheck(true);
  query->SetAutoCalcFields(true);
  query->SetCachedUpdates(false);
  query->SetObjectView(false);
  query->SetConstraints({});
}

// The component name joins the query's name and the column, so the query must be named first:
// qryPesqEmpresa and CDEMPRESA give qryPesqEmpresaCDEMPRESA. The owner frees the field.
TADOIBStringField* AddQueryField(TComponent* owner, TADOIBQuery* query, const QString& fieldName,
                                 int size, const QString& displayLabel) {
  auto* field = new TADOIBStringField(owner);
  field->SetName(query->Name() + fieldName);
  field->SetFieldName(fieldName);
  field->SetSize(size);
  if (!displayLabel.isEmpty()) field->SetDisplayLabel(displayLabel);
  // The field joins the inner data set that Query() returns, not the wrapper, and does so last,
  // when its name, column and size are set.
  field->SetDataSet(query->Query());
  return field;
}

}  // namespace

// Only builds and wires the queries; neither is opened here. The form owns every component
// created.
void TfrmParametroGestao::CreateCompanyQueries() {
  qryPesqEmpresa = new TADOIBQuery(this);
  qryPesqEmpresa->SetName(QStringLiteral("qryPesqEmpresa"));
  ApplyQuerySettings(qryPesqEmpresa,
                     {QStringLiteral("SELECT CDEMPRESA, NMEMPRESA "),
                      QStringLiteral("  FROM EMPRESA"), QStringLiteral(" ORDER BY CDEMPRESA")});
  qryPesqEmpresaCDEMPRESA =
      AddQueryField(this, qryPesqEmpresa, QStringLiteral("CDEMPRESA"), 2, QStringLiteral("Código"));
  qryPesqEmpresaNMEMPRESA =
      AddQueryField(this, qryPesqEmpresa, QStringLiteral("NMEMPRESA"), 40, QStringLiteral("Nome"));
  dtsPesqEmpresa = new TDataSource(this);
  dtsPesqEmpresa->SetName(QStringLiteral("dtsPesqEmpresa"));
  dtsPesqEmpresa->SetDataSet(qryPesqEmpresa->Query());
  qryPesqEmpresa->SetDataSource(dtsPesqEmpresa);

  qryVd_Empresa = new TADOIBQuery(this);
  qryVd_Empresa->SetName(QStringLiteral("qryVd_Empresa"));
  ApplyQuerySettings(
      qryVd_Empresa,
      {QStringLiteral("SELECT CDEMPRESA, NMEMPRESA "), QStringLiteral("  FROM EMPRESA"),
       QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA"), QStringLiteral(" ORDER BY CDEMPRESA")});
  // The parameter is fetched by the name used in the WHERE clause, so the SQL must be set before
  // this line and both spellings must stay the same.
  TParam* code = qryVd_Empresa->ParamByName(QStringLiteral("P_CDEMPRESA"));
  code->SetDataType(ftString);
  code->SetParamType(ptUnknown);
  // An empty caption makes AddQueryField leave the display label alone.
  qryVd_EmpresaCDEMPRESA =
      AddQueryField(this, qryVd_Empresa, QStringLiteral("CDEMPRESA"), 2, QString());
  qryVd_EmpresaNMEMPRESA =
      AddQueryField(this, qryVd_Empresa, QStringLiteral("NMEMPRESA"), 40, QString());
}
