// The company parameter record, the supplier types, the mask-in-use counter and the user's
// right on a company, with their persistent fields and data sources.

#include "hox00400/client/screen/Cli_Hox00400.h"

namespace {

// Creates a persistent field of the given class, named after its data set and column, so the data
// set needs its name beforehand. A size of 0 keeps the class's own default, which is how the float
// fields are made, and an empty caption leaves the label untouched. Attaching to the data set
// comes last, once the field is fully described.
template <class Field>
Field* AddField(TComponent* owner, TDataSet* dataSet, const QString& fieldName, int size,
                const QString& displayLabel, bool visible = true) {
  auto* field = new Field(owner);
  field->SetName(dataSet->Name() + fieldName);
  field->SetFieldName(fieldName);
  if (size > 0) field->SetSize(size);
  if (!displayLabel.isEmpty()) field->SetDisplayLabel(displayLabel);
  field->SetVisible(visible);
  field->SetDataSet(dataSet);
  return field;
}

// The name is set at once because AddField builds the field names from it.
TClientDataSet* NewClientDataSet(TComponent* owner, const QString& name) {
  auto* dataSet = new TClientDataSet(owner);
  dataSet->SetName(name);
  return dataSet;
}

// The data set must already exist, since the source is attached to it here.
TDataSource* NewDataSource(TComponent* owner, const QString& name, TDataSet* dataSet) {
  auto* source = new TDataSource(owner);
  source->SetName(name);
  source->SetDataSet(dataSet);
  return source;
}

}  // namespace

// Sets up structure and handlers only; no data is loaded here. Everything is owned by the form, so
// the lambdas that capture it are held by components that it frees itself.
void TfrmParametroGestao::CreateRecordSets() {
  cdsParamEmpresa = NewClientDataSet(this, QStringLiteral("cdsParamEmpresa"));
  TClientDataSet* cds = cdsParamEmpresa;
  cdsParamEmpresaCDEMPRESA = AddField<TStringField>(this, cds, QStringLiteral("CDEMPRESA"), 2,
                                                    QStringLiteral("Código empresa"));
  cdsParamEmpresaCDTIPOFORN = AddField<TStringField>(this, cds, QStringLiteral("CDTIPOFORN"), 3,
                                                     QStringLiteral("Tipo de Fornecedor"));
  cdsParamEmpresaCDPICTBEM =
      AddField<TStringField>(this, cds, QStringLiteral("CDPICTBEM"), 20, QStringLiteral("Mascara"));
  cdsParamEmpresaVRMINDEPBEM = AddField<TFloatField>(this, cds, QStringLiteral("VRMINDEPBEM"), 0,
                                                     QStringLiteral("Valor Minimo"));
  cdsParamEmpresaIDTPCALCDEPREC =
      AddField<TStringField>(this, cds, QStringLiteral("IDTPCALCDEPREC"), 1, QString());
  cdsParamEmpresaNRDIAAQUIBEM =
      AddField<TStringField>(this, cds, QStringLiteral("NRDIAAQUIBEM"), 2, QString());
  cdsParamEmpresaNMEMPRESA =
      AddField<TStringField>(this, cds, QStringLiteral("NMEMPRESA"), 40, QStringLiteral("Empresa"));
  cdsParamEmpresaNMTIPOFORN = AddField<TStringField>(this, cds, QStringLiteral("NMTIPOFORN"), 40,
                                                     QStringLiteral("Tipo Fornecedor"));
  // The one field created invisible: it still holds a value that code can read and write, but a
  // grid would not list it.
  cdsParamEmpresaIDAGRUPCONTATIV =
      AddField<TStringField>(this, cds, QStringLiteral("IDAGRUPCONTATIV"), 1, QString(), false);
  cdsParamEmpresaIDUSAPTRBAIX =
      AddField<TStringField>(this, cds, QStringLiteral("IDUSAPTRBAIX"), 1, QString());
  cdsParamEmpresaIDAGRUPAITEM =
      AddField<TStringField>(this, cds, QStringLiteral("IDAGRUPAITEM"), 1, QString());
  // Posting runs this handler first, which copies the screen's choices into the record, and then
  // AfterPost, which sends the pending changes to the server. The copy must stay in BeforePost, or
  // the delta would be taken without those choices.
  cdsParamEmpresa->BeforePost = [this](TDataSet* dataSet) { cdsParamEmpresaBeforePost(dataSet); };
  cdsParamEmpresa->AfterPost = [this](TDataSet* dataSet) { cdsParamEmpresaAfterPost(dataSet); };
  dtsParamEmpresa = NewDataSource(this, QStringLiteral("dtsParamEmpresa"), cdsParamEmpresa);
  // Connected after the source has its data set, so that attaching cannot call the handler. From
  // then on, entering or leaving edit state switches the confirm and cancel buttons and locks or
  // releases the company panel.
  dtsParamEmpresa->OnStateChange = [this](TObject* sender) { dtsParamEmpresaStateChange(sender); };

  cdsTipoForn = NewClientDataSet(this, QStringLiteral("cdsTipoForn"));
  cdsTipoFornCDTIPOFORN = AddField<TStringField>(this, cdsTipoForn, QStringLiteral("CDTIPOFORN"), 3,
                                                 QStringLiteral("Código"));
  cdsTipoFornNMTIPOFORN = AddField<TStringField>(this, cdsTipoForn, QStringLiteral("NMTIPOFORN"),
                                                 40, QStringLiteral("Nome"));
  dtsTipoForn = NewDataSource(this, QStringLiteral("dtsTipoForn"), cdsTipoForn);

  // Holds a single numeric column and gets no data source here, unlike the supplier types above.
  cdsMaskJaCad = NewClientDataSet(this, QStringLiteral("cdsMaskJaCad"));
  cdsMaskJaCadCONTADOR =
      AddField<TFloatField>(this, cdsMaskJaCad, QStringLiteral("CONTADOR"), 0, QString());

  // Pairs a company code with a right; this set too is left without a data source.
  cdsDireitos = NewClientDataSet(this, QStringLiteral("cdsDireitos"));
  cdsDireitosCDEMPRESA =
      AddField<TStringField>(this, cdsDireitos, QStringLiteral("CDEMPRESA"), 2, QString());
  cdsDireitosIDDIREITO =
      AddField<TStringField>(this, cdsDireitos, QStringLiteral("IDDIREITO"), 9, QString());
}
