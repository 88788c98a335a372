// The screen's data as it is built: the parameter record's eleven fields, the lookup record
// sets and data sources, and the two company queries with their texts, settings and the
// bound company code, run on the host's data module over the real database.
#include "hal/Adoibquery.h"
#include "hal/Dbgeral.h"
#include "ModuleTestSupport.h"

namespace moduletest {
namespace {

using DataDefinitionTest = OpenScreenTest;

// What one field of a data set must look like. The size is the number of characters for text
// fields, such as 2 for CDEMPRESA, and 0 for ftFloat.
struct FieldCase {
  const char* name;
  TFieldType type;
  int size;
  const char* label;
  bool visible;
};

// Compares by position, so the order of the expected list counts as well as its content. The
// number of fields is checked first because the loop reads Fields(i) for each expected entry. That
// assertion leaves only this helper, and the calling test goes on with its next line.
void ExpectFields(TfrmParametroGestao* screen, TDataSet* dataSet, const QString& prefix,
                  const QList<FieldCase>& expected) {
  ASSERT_EQ(dataSet->FieldCount(), expected.size());
  for (int i = 0; i < expected.size(); ++i) {
    const FieldCase& c = expected[i];
    SCOPED_TRACE(c.name);
    TField* field = dataSet->Fields(i);
    EXPECT_EQ(field->FieldName(), QString::fromLatin1(c.name));
    EXPECT_EQ(field->DataType(), c.type);
    EXPECT_EQ(field->Size(), c.size);
    EXPECT_EQ(field->DisplayLabel(), QString::fromUtf8(c.label));
    EXPECT_EQ(field->Visible(), c.visible);
    // A persistent field of the screen, named after its data set and field.
    EXPECT_EQ(field->Owner(), screen);
    // The component's name is the two parts joined: "cdsParamEmpresa" and "CDEMPRESA" give
    // "cdsParamEmpresaCDEMPRESA". It must lead to the very same object that the data set holds.
    EXPECT_EQ(screen->FindComponent(prefix + QString::fromLatin1(c.name)), field);
  }
}

TEST_F(DataDefinitionTest, ParameterRecordHasItsElevenFieldsInOrder) {
  ExpectFields(screen_, screen_->cdsParamEmpresa, QStringLiteral("cdsParamEmpresa"),
               {
                   {"CDEMPRESA", ftString, 2, "Código empresa", true},
                   {"CDTIPOFORN", ftString, 3, "Tipo de Fornecedor", true},
                   {"CDPICTBEM", ftString, 20, "Mascara", true},
                   {"VRMINDEPBEM", ftFloat, 0, "Valor Minimo", true},
                   {"IDTPCALCDEPREC", ftString, 1, "IDTPCALCDEPREC", true},
                   {"NRDIAAQUIBEM", ftString, 2, "NRDIAAQUIBEM", true},
                   {"NMEMPRESA", ftString, 40, "Empresa", true},
                   {"NMTIPOFORN", ftString, 40, "Tipo Fornecedor", true},
                   {"IDAGRUPCONTATIV", ftString, 1, "IDAGRUPCONTATIV", false},
                   {"IDUSAPTRBAIX", ftString, 1, "IDUSAPTRBAIX", true},
                   {"IDAGRUPAITEM", ftString, 1, "IDAGRUPAITEM", true},
               });
  // Created open and empty.
  EXPECT_TRUE(screen_->cdsParamEmpresa->Active());
  EXPECT_TRUE(screen_->cdsParamEmpresa->IsEmpty());
  // Browse state means that no insert or edit has been started on the empty record set.
  EXPECT_EQ(screen_->cdsParamEmpresa->State(), dsBrowse);
}

TEST_F(DataDefinitionTest, LookupRecordSetsAndDataSources) {
  ExpectFields(
      screen_, screen_->cdsTipoForn, QStringLiteral("cdsTipoForn"),
      {{"CDTIPOFORN", ftString, 3, "Código", true}, {"NMTIPOFORN", ftString, 40, "Nome", true}});
  ExpectFields(screen_, screen_->cdsMaskJaCad, QStringLiteral("cdsMaskJaCad"),
               {{"CONTADOR", ftFloat, 0, "CONTADOR", true}});
  // These four stay closed while the screen is built. Their fields can be checked all the same,
  // because they are components of the screen and do not come from a result.
  EXPECT_FALSE(screen_->cdsTipoForn->Active());
  EXPECT_FALSE(screen_->cdsMaskJaCad->Active());
  EXPECT_FALSE(screen_->qryPesqEmpresa->Active());
  EXPECT_FALSE(screen_->qryVd_Empresa->Active());

  EXPECT_EQ(screen_->dtsParamEmpresa->DataSet(), screen_->cdsParamEmpresa);
  EXPECT_EQ(screen_->dtsTipoForn->DataSet(), screen_->cdsTipoForn);
  // The data source is given the data set inside the query component, reached by Query(), and not
  // the component itself.
  EXPECT_EQ(screen_->dtsPesqEmpresa->DataSet(), screen_->qryPesqEmpresa->Query());
  for (TDataSource* source :
       {screen_->dtsParamEmpresa, screen_->dtsTipoForn, screen_->dtsPesqEmpresa})
    EXPECT_TRUE(source->AutoEdit()) << source->Name().toStdString();
  // The link runs both ways here: the source shows this query's data set, and the query names that
  // source as its own. The check query has none.
  EXPECT_EQ(screen_->qryPesqEmpresa->DataSource(), screen_->dtsPesqEmpresa);
  EXPECT_EQ(screen_->qryVd_Empresa->DataSource(), nullptr);
}

struct QueryCase {
  const char* name;
  // A pointer to member lets the table name a query without a screen; `screen_->*c.query` below
  // picks it from the screen of the running test.
  TADOIBQuery* TfrmParametroGestao::*query;
  QStringList lines;
  const char* codeLabel;
  const char* nameLabel;
};

TEST_F(DataDefinitionTest, CompanyQueriesHoldTheirTextInEveryDialectWithTheirSettings) {
  const QueryCase cases[] = {
      {"qryPesqEmpresa",
       &TfrmParametroGestao::qryPesqEmpresa,
       {QStringLiteral("SELECT CDEMPRESA, NMEMPRESA "), QStringLiteral("  FROM EMPRESA"),
        QStringLiteral(" ORDER BY CDEMPRESA")},
       "Código",
       "Nome"},
      {"qryVd_Empresa",
       &TfrmParametroGestao::qryVd_Empresa,
       {QStringLiteral("SELECT CDEMPRESA, NMEMPRESA "), QStringLiteral("  FROM EMPRESA"),
        QStringLiteral(" WHERE CDEMPRESA = :P_CDEMPRESA"), QStringLiteral(" ORDER BY CDEMPRESA")},
       "CDEMPRESA",
       "NMEMPRESA"},
  };
  for (const QueryCase& c : cases) {
    SCOPED_TRACE(c.name);
    TADOIBQuery* query = screen_->*c.query;
    EXPECT_EQ(query->Name(), QString::fromLatin1(c.name));
    // The general text and the three dialect texts must be equal line by line, including the blank
    // that ends the first line.
    EXPECT_EQ(query->SQL(), c.lines);
    EXPECT_EQ(query->SQL_ORACLE(), c.lines);
    EXPECT_EQ(query->SQL_MSSQL(), c.lines);
    EXPECT_EQ(query->SQL_IB(), c.lines);

    // Fatal, because the next lines read the connection, database and transaction through this
    // pointer.
    ASSERT_NE(dtmDBGeral, nullptr);
    EXPECT_EQ(query->ADOConnection(), dtmDBGeral->adcGeral);
    EXPECT_EQ(query->DataBase(), dtmDBGeral->dtbGeral);
    EXPECT_EQ(query->Transaction(), dtmDBGeral->ibtGeral);
    EXPECT_EQ(query->ADOCursorLocation(), clUseClient);
    EXPECT_EQ(query->ADOCursorType(), ctKeyset);
    EXPECT_EQ(query->ADOLockType(), ltReadOnly);
    EXPECT_EQ(query->ADOCacheSize(), 1);
    EXPECT_EQ(query->ADOMaxRecords(), 0);
    EXPECT_FALSE(query->ADOEnableBCD());
    EXPECT_EQ(query->ADOExecuteOptions(), TExecuteOptions());
    EXPECT_FALSE(query->ADOFiltered());
    EXPECT_EQ(query->ADOMarshalOptions(), moMarshalAll);
    EXPECT_FALSE(query->ADOPrepared());
    EXPECT_TRUE(query->ParamCheck());
    EXPECT_TRUE(query->AutoCalcFields());
    EXPECT_FALSE(query->CachedUpdates());
    EXPECT_FALSE(query->ObjectView());
    EXPECT_TRUE(query->Constraints().isEmpty());

    // Both queries return the same two columns, but only the list has readable labels; the check
    // query shows the bare column names.
    ExpectFields(screen_, query->Query(), QString::fromLatin1(c.name),
                 {{"CDEMPRESA", ftString, 2, c.codeLabel, true},
                  {"NMEMPRESA", ftString, 40, c.nameLabel, true}});
  }

  TADOIBQuery* check = screen_->qryVd_Empresa;
  // The single :P_CDEMPRESA in the text stands for one parameter, whose name has no colon. The
  // list's text has no such mark and so no parameters.
  ASSERT_EQ(check->ParamCount(), 1);
  EXPECT_EQ(check->Params(0)->Name(), QStringLiteral("P_CDEMPRESA"));
  EXPECT_EQ(check->Params(0)->DataType(), ftString);
  EXPECT_EQ(check->Params(0)->ParamType(), ptUnknown);
  EXPECT_EQ(screen_->qryPesqEmpresa->ParamCount(), 0);
}

TEST_F(DataDefinitionTest, CompanyListReadsEveryCompanyInCodeOrder) {
  TADOIBQuery* list = screen_->qryPesqEmpresa;
  // Open does nothing on a query that is already open, so closing it first makes sure that the
  // rows are read now.
  list->Close();
  list->Open();
  QStringList codes;
  // The field component follows the current record, so reading it at each step collects the codes
  // in the order of the result.
  for (list->Query()->First(); !list->Query()->Eof(); list->Query()->Next())
    codes.append(screen_->qryPesqEmpresaCDEMPRESA->AsString());
  EXPECT_EQ(codes, (QStringList{"01", "02", "03", "04", "05"}));
  // The loop ends past the last record; without going back, the name read next would not be that
  // of company "01".
  list->Query()->First();
  EXPECT_EQ(screen_->qryPesqEmpresaNMEMPRESA->AsString(),
            QStringLiteral("Matriz Industrial Ltda."));
}

struct CodeCase {
  const char* code;
  const char* name;  // nullptr: no company
};

// The code travels as a bound value and is compared as a whole. "01' OR '1'='1" is therefore just
// a text that equals no code and finds nothing, instead of all five companies, and the lone quote
// in "0'" causes no SQL error. "1" finds nothing either, as it is not padded to "01".
TEST_F(DataDefinitionTest, CompanyCheckBindsTheCode) {
  const CodeCase cases[] = {
      {"01", "Matriz Industrial Ltda."},
      {"04", "Transportes Serra Azul Ltda."},
      {"06", nullptr},
      {"1", nullptr},
      {"01' OR '1'='1", nullptr},
      {"0'", nullptr},
  };
  TADOIBQuery* check = screen_->qryVd_Empresa;
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.code);
    // Closed before the new code is set, so that Open runs the query again and does not keep the
    // rows of the previous case.
    check->Close();
    check->ParamByName(QStringLiteral("P_CDEMPRESA"))->SetValue(QString::fromUtf8(c.code));
    check->Open();
    if (c.name) {
      // Fatal, because the two fields below are read from the current record.
      ASSERT_EQ(check->Query()->RecordCount(), 1);
      EXPECT_EQ(screen_->qryVd_EmpresaCDEMPRESA->AsString(), QString::fromUtf8(c.code));
      EXPECT_EQ(screen_->qryVd_EmpresaNMEMPRESA->AsString(), QString::fromUtf8(c.name));
    } else {
      EXPECT_TRUE(check->IsEmpty());
    }
  }
}

}  // namespace
}  // namespace moduletest
