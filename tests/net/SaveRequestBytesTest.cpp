// The bytes of a save as the server receives them: a client data set's change log through the
// socket connection's late-bound call. Peers parse these lines; their text must not drift.
#include <gtest/gtest.h>

#include "ScriptedServer.h"
#include "vcl/DBClient.h"
#include "vcl/ScktComp.h"

namespace {

wire::RecordSet LoadedCompany() {
  wire::RecordSet records;
  records.fields = {{"CDEMPRESA", wire::FieldKind::Text, 2, "Código empresa"},
                    {"CDTIPOFORN", wire::FieldKind::Text, 3, {}},
                    {"VRMINDEPBEM", wire::FieldKind::Float, 0, "Valor Minimo"},
                    {"NMEMPRESA", wire::FieldKind::Text, 40, "Empresa"},
                    {"VRLIMITE", wire::FieldKind::Float, 0, {}}};
  records.rows = {{"01", QVariant(), 150.0, "Matriz \"Ação\"\tLtda.", 1e17},
                  {"02", "001", 326.61, "Filial", 0.5}};
  return records;
}

}  // namespace

TEST(SaveRequestBytesTest, AChangeLogTravelsAsItsOwnJsonText) {
  ScriptedServer server({});
  TSocketConnection connection(nullptr);
  connection.SetHost("127.0.0.1");
  connection.SetPort(server.port());
  connection.SetServerName("HOX00400.rdmParametroGestao");

  TClientDataSet cds(nullptr);
  cds.LoadRecordSet(LoadedCompany());
  cds.Edit();
  cds.FieldByName("VRMINDEPBEM")->SetAsFloat(200.25);
  cds.FieldByName("CDTIPOFORN")->SetAsString("002");
  cds.Post();
  cds.Next();
  cds.Delete();
  cds.Insert();
  cds.FieldByName("CDEMPRESA")->SetAsString("03");
  cds.FieldByName("NMEMPRESA")->SetAsString("linha\num");
  cds.Post();

  EXPECT_EQ(connection.AppServer().Call("SetParamEmpresa", {cds.GetDelta()}),
            QVariant(QString("SetParamEmpresa")));
  const QList<QByteArray> lines = server.lines();
  ASSERT_EQ(lines.size(), 2);
  // Members in the order of their names, numbers as the document model writes a double.
  EXPECT_EQ(
      lines[1].toStdString(),
      R"json({"jsonrpc":"2.0","id":2,"method":"SetParamEmpresa","params":[{"changes":[{"current":["01","002",200.25,"Matriz \"Ação\"\tLtda.",100000000000000000],"kind":"modified","original":["01",null,150,"Matriz \"Ação\"\tLtda.",100000000000000000]},{"kind":"deleted","original":["02","001",326.61,"Filial",0.5]},{"current":["03",null,null,"linha\num",null],"kind":"inserted"}],"fields":[{"kind":"text","label":"Código empresa","name":"CDEMPRESA","size":2},{"kind":"text","name":"CDTIPOFORN","size":3},{"kind":"float","label":"Valor Minimo","name":"VRMINDEPBEM"},{"kind":"text","label":"Empresa","name":"NMEMPRESA","size":40},{"kind":"float","name":"VRLIMITE"}],"format":"hox.changelog","version":1}]})json");
}
