// The module's read methods on both engines, called directly: the packets they answer and
// the arguments they refuse.

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "RdmSupport.h"
#include "wire/RpcFault.h"

namespace hoxtest {
namespace {

using wire::FieldKind;

// Checks the module's answers against the stored parameter records and keeps two kinds of failure
// apart. A wrong method name or wrong arguments throw an RpcFault, whose code faultCode hands
// back, while a database error comes back as a ServerResult that is not ok. A code that no company
// has is neither of these, just an answer without data. Several tests change the tables with exec
// and call again, which shows that the answers follow the rows as they are now.
class RdmReadTest : public RdmTest {
 protected:
  // Returns 0 when the call is accepted, so a case that expects a fault code fails on success too.
  // Other exceptions pass through and fail the test.
  int faultCode(const QString& method, const QJsonArray& params) {
    try {
      module_->call(method, params);
    } catch (const wire::RpcFault& fault) {
      return fault.code();
    }
    return 0;
  }
};

TEST_P(RdmReadTest, GetEmpresaAnswersTheRecordWithJoinedNames) {
  const wire::RecordSet set = records("GetEmpresa", {"01"});
  EXPECT_EQ(set.fields, screenParamEmpresaFields());
  ASSERT_EQ(set.rows.size(), 1);
  // Column 5 is an empty text, not null; the next test covers nulls. The last four values before
  // the flags mix the record's own columns with the names joined from other tables.
  const wire::Row expected = {
      "01",          "001", "a.9999.999", 326.61, "1", "", "Matriz Industrial Ltda.",
      "Seguradoras", "S",   "N",          "S"};
  EXPECT_EQ(set.rows.at(0), expected);
}

TEST_P(RdmReadTest, GetEmpresaSendsNullsAsNull) {
  const wire::Row row = loadRecord("02");
  EXPECT_TRUE(row.at(1).isNull());  // no supplier type
  EXPECT_TRUE(row.at(7).isNull());  // so no supplier-type name either
  EXPECT_EQ(row.at(5), QVariant("15"));
  // The second load must see nulls in a number column and in a text column that held "15" a moment
  // ago.
  exec("UPDATE PARAMEMPRESA SET VRMINDEPBEM = NULL, NRDIAAQUIBEM = NULL WHERE CDEMPRESA = '02'");
  const wire::Row cleared = loadRecord("02");
  EXPECT_TRUE(cleared.at(3).isNull());
  EXPECT_TRUE(cleared.at(5).isNull());
}

TEST_P(RdmReadTest, UnknownCodesAnswerNoRows) {
  // Quotes and SQL in a code are just a code that no company has.
  for (const char* code : {"04", "99", "", "0", "01 ", "' OR '1'='1",
                           "01'; DELETE FROM PARAMEMPRESA; --", "\"01\"", "%", "_1", "01\\"}) {
    SCOPED_TRACE(code);
    const wire::RecordSet empresa = records("GetEmpresa", {QString::fromUtf8(code)});
    EXPECT_EQ(empresa.fields, screenParamEmpresaFields());
    EXPECT_TRUE(empresa.rows.isEmpty());
    const wire::RecordSet mask = records("GetMaskJaCad", {QString::fromUtf8(code)});
    // A count has one row even for an unknown company, with 0 in it, whereas the record and the
    // supplier type come back with no rows at all.
    ASSERT_EQ(mask.rows.size(), 1);
    EXPECT_EQ(mask.rows.at(0).at(0), QVariant(0.0));
    EXPECT_TRUE(records("GetTipoForn", {QString::fromUtf8(code), ""}).rows.isEmpty());
  }
  // All three records are still there after the code that carries a DELETE statement.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM PARAMEMPRESA").toInt(), 3);
}

TEST_P(RdmReadTest, GetMaskJaCadCountsClassificationsCodedWithTheStoredMask) {
  const QList<wire::FieldDef> contador = {{"CONTADOR", FieldKind::Float, 0, {}}};
  struct Case {
    const char* company;
    double count;
  };
  // 01: three classifications with its mask; 02: none; 03: classifications of another mask;
  // 04: classifications would not matter, there is no record.
  for (const Case& c : {Case{"01", 3}, Case{"02", 0}, Case{"03", 0}, Case{"04", 0}}) {
    SCOPED_TRACE(c.company);
    const wire::RecordSet set = records("GetMaskJaCad", {c.company});
    EXPECT_EQ(set.fields, contador);
    ASSERT_EQ(set.rows.size(), 1);
    EXPECT_EQ(set.rows.at(0).at(0), QVariant(c.count));
  }
  // The count follows the mask stored in the record: company 03 goes from 0 to 1 once its mask is
  // the one a classification of its own was coded with.
  exec("UPDATE PARAMEMPRESA SET CDPICTBEM = 'a.99' WHERE CDEMPRESA = '03'");
  EXPECT_EQ(records("GetMaskJaCad", {"03"}).rows.at(0).at(0), QVariant(1.0));
}

TEST_P(RdmReadTest, GetTipoFornListsAllOrOne) {
  const QList<wire::FieldDef> fields = {{"CDTIPOFORN", FieldKind::Text, 3, {}},
                                        {"NMTIPOFORN", FieldKind::Text, 40, {}}};
  // This row is inserted last but has the lowest code, so finding it first shows that the list is
  // sorted by code. It also makes the total 5, which the "T" check further down relies on.
  exec("INSERT INTO TIPOFORN (CDTIPOFORN, NMTIPOFORN) VALUES ('000', 'Primeiro')");
  const wire::RecordSet all = records("GetTipoForn", {"", "T"});
  EXPECT_EQ(all.fields, fields);
  QStringList codes;
  for (const wire::Row& row : all.rows) codes << row.at(0).toString();
  EXPECT_EQ(codes, QStringList({"000", "001", "002", "003", "004"}));

  const wire::RecordSet one = records("GetTipoForn", {"002", ""});
  EXPECT_EQ(one.fields, fields);
  ASSERT_EQ(one.rows.size(), 1);
  EXPECT_EQ(one.rows.at(0), wire::Row({"002", "Transportadoras"}));
  // The selector decides: "T" lists all whatever the code; any other selector looks the code up.
  EXPECT_EQ(records("GetTipoForn", {"002", "T"}).rows.size(), 5);
  EXPECT_EQ(records("GetTipoForn", {"002", "t"}).rows.size(), 1);
  EXPECT_TRUE(records("GetTipoForn", {"", ""}).rows.isEmpty());
}

TEST_P(RdmReadTest, WrongArgumentsAreProtocolFaults) {
  struct Case {
    const char* method;
    QJsonArray params;
    int code;
  };
  const QJsonObject object{{"a", 1}};
  // The cases cover too few arguments, too many, and the wrong JSON type, including null and a
  // nested array. Method names are case-sensitive: "getempresa" is an unknown method, not a call
  // with bad arguments.
  const Case cases[] = {
      {"GetEmpresa", {}, wire::rpc::kInvalidParams},
      {"GetEmpresa", {"01", "02"}, wire::rpc::kInvalidParams},
      {"GetEmpresa", {1}, wire::rpc::kInvalidParams},
      {"GetEmpresa", {QJsonValue()}, wire::rpc::kInvalidParams},
      {"GetEmpresa", {object}, wire::rpc::kInvalidParams},
      {"GetMaskJaCad", {}, wire::rpc::kInvalidParams},
      {"GetMaskJaCad", {true}, wire::rpc::kInvalidParams},
      {"GetTipoForn", {"001"}, wire::rpc::kInvalidParams},
      {"GetTipoForn", {"001", "", ""}, wire::rpc::kInvalidParams},
      {"GetTipoForn", {"001", 5}, wire::rpc::kInvalidParams},
      {"GetTipoForn", {QJsonArray{"001"}, "T"}, wire::rpc::kInvalidParams},
      {"SetParamEmpresa", {}, wire::rpc::kInvalidParams},
      {"SetParamEmpresa", {"delta"}, wire::rpc::kInvalidParams},
      {"SetParamEmpresa", {object, object}, wire::rpc::kInvalidParams},
      {"getempresa", {"01"}, wire::rpc::kMethodNotFound},
      {"DropTables", {}, wire::rpc::kMethodNotFound},
      {"", {}, wire::rpc::kMethodNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QJsonDocument(c.params).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(faultCode(c.method, c.params), c.code) << c.method;
  }
}

TEST_P(RdmReadTest, DatabaseFailureIsLoggedAndRefusedWithAGenericMessage) {
  // Without this table the count query of GetMaskJaCad fails in the database, although the call
  // itself is well formed. GetEmpresa does not need the table, so it can show that the connection
  // is still usable.
  exec("DROP TABLE CLASSIFBEM");
  const wire::ServerResult result = call("GetMaskJaCad", {"01"});
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "Erro ao ler o banco de dados.");
  // The connection still serves the next call.
  EXPECT_EQ(records("GetEmpresa", {"01"}).rows.size(), 1);
}

// Each test runs once per engine, and engineName supplies the last part of its name, as in
// Engines/RdmReadTest.GetTipoFornListsAllOrOne/sqlite.
INSTANTIATE_TEST_SUITE_P(Engines, RdmReadTest, testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

}  // namespace
}  // namespace hoxtest
