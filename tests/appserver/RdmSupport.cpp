/*
 * Builds parameter records and deltas for the tests and runs them through the parameter screen's
 * server object. RdmTest::SetUp creates the schema and then the module on the test's connection.
 * save() packs changes into a delta, call() hands it to the module and decodes the answer, and
 * records() goes on to decode the record set inside. Loading goes through the module, while
 * storedRow() reads the table by SQL, so a test can check what was stored without relying on the
 * code it tests.
 */
#include "RdmSupport.h"

#include "appserver/parts/MethodTable.h"
#include "hox00400/server/RdmParametroGestao.h"
#include "wire/RpcFault.h"

namespace hoxtest {

QList<wire::FieldDef> screenParamEmpresaFields() {
  using wire::FieldKind;
  // paramRecord() and the column numbers in the tests rely on this order; a row's values are
  // matched to these fields by position.
  return {{"CDEMPRESA", FieldKind::Text, 2, {}},       {"CDTIPOFORN", FieldKind::Text, 3, {}},
          {"CDPICTBEM", FieldKind::Text, 20, {}},      {"VRMINDEPBEM", FieldKind::Float, 0, {}},
          {"IDTPCALCDEPREC", FieldKind::Text, 1, {}},  {"NRDIAAQUIBEM", FieldKind::Text, 2, {}},
          {"NMEMPRESA", FieldKind::Text, 40, {}},      {"NMTIPOFORN", FieldKind::Text, 40, {}},
          {"IDAGRUPCONTATIV", FieldKind::Text, 1, {}}, {"IDUSAPTRBAIX", FieldKind::Text, 1, {}},
          {"IDAGRUPAITEM", FieldKind::Text, 1, {}}};
}

wire::Row paramRecord(const QString& cdEmpresa, const QVariant& cdTipoForn, const QVariant& mask,
                      const QVariant& minimum, const QVariant& method, const QVariant& day,
                      const QVariant& contabeis, const QVariant& ptrBaix,
                      const QVariant& agrupaItem) {
  // The two nulls hold the places of NMEMPRESA and NMTIPOFORN, keeping the three flags at
  // positions 8 to 10.
  return {cdEmpresa,  cdTipoForn, mask,      minimum, method,    day,
          QVariant(), QVariant(), contabeis, ptrBaix, agrupaItem};
}

wire::Row validRecord(const QString& cdEmpresa) {
  // Method 3 is the one that needs a day, so a test that changes just the method must clear the
  // day too.
  return paramRecord(cdEmpresa, "002", "a.999.99", 150.25, "3", "10", "S", "N", "S");
}

wire::Change inserted(const wire::Row& current) {
  // A new row has no earlier state, so its original side is an empty row.
  return {wire::ChangeKind::Inserted, {}, current};
}
wire::Change modified(const wire::Row& original, const wire::Row& current) {
  return {wire::ChangeKind::Modified, original, current};
}
wire::Change deleted(const wire::Row& original) {
  return {wire::ChangeKind::Deleted, original, {}};
}

QJsonObject deltaPacket(const QList<wire::Change>& changes, const QList<wire::FieldDef>& fields) {
  return wire::encodeChangeLog({fields, changes});
}

std::unique_ptr<appserver::RemoteDataModule> parametroGestaoModule(hoxdb::Connection& connection) {
  return std::make_unique<appserver::MethodTableModule>(
      std::make_shared<const appserver::ServerObject>(
          appserver::rdm::parametroGestaoServerObject()),
      connection);
}

void RdmTest::SetUp() {
  EngineTest::SetUp();
  // A skip or fatal failure in the base class ends only that function, so it has to be checked
  // here before the database is used.
  if (IsSkipped() || HasFatalFailure()) return;
  createSchema(true);
  module_ = parametroGestaoModule(db());
}

void RdmTest::TearDown() {
  // The module works on the fixture's connection, so it is released before the base class takes
  // that down.
  module_.reset();
  EngineTest::TearDown();
}

wire::ServerResult RdmTest::call(const QString& method, const QJsonArray& params) {
  try {
    const QJsonValue result = module_->call(method, params).toValue();
    EXPECT_TRUE(result.isObject());
    return wire::decodeServerResult(result.toObject());
  } catch (const wire::RpcFault& fault) {
    // The test is marked as failed but not stopped; the caller receives a default result.
    ADD_FAILURE() << method.toStdString() << " faulted: " << fault.what();
  }
  return {};
}

wire::RecordSet RdmTest::records(const QString& method, const QJsonArray& params) {
  const wire::ServerResult result = call(method, params);
  EXPECT_TRUE(result.ok) << result.message.toStdString();
  // A refused result has no record set to decode, so the caller gets an empty one.
  return result.ok ? wire::decodeRecordSet(result.packet) : wire::RecordSet{};
}

wire::Row RdmTest::loadRecord(const QString& cdEmpresa) {
  const wire::RecordSet set = records("GetEmpresa", {cdEmpresa});
  EXPECT_EQ(set.rows.size(), 1) << "company " << cdEmpresa.toStdString();
  // value(0) gives an empty row when there is none, where indexing would be out of range.
  return set.rows.value(0);
}

QVariantList RdmTest::storedRow(const QString& cdEmpresa) {
  // Nine columns, without the two joined names, so the flags are at 6 to 8 here and not at 8 to 10
  // as in a loaded record. Values are returned as text, with null kept apart from an empty text.
  hoxdb::Rows query = db().exec(
      "SELECT CDEMPRESA, CDTIPOFORN, CDPICTBEM, VRMINDEPBEM, IDTPCALCDEPREC, NRDIAAQUIBEM,"
      " IDAGRUPCONTATIV, IDUSAPTRBAIX, IDAGRUPAITEM FROM PARAMEMPRESA WHERE CDEMPRESA = ?",
      {cdEmpresa});
  QVariantList row;
  if (query.next())
    for (int i = 0; i < 9; ++i)
      row.append(query.value(i).isNull() ? QVariant() : QVariant(query.value(i).toString()));
  return row;
}

}  // namespace hoxtest
