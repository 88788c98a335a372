// The client data set's content and change log: SetData, persistent fields matched by name,
// ChangeCount, the delta and its travel through the packet format.

#include <QJsonArray>
#include <QJsonObject>

#include "DataFixture.h"

namespace {

// Drives the fixture's data set through edits and reads the result back from its delta. The delta
// is decoded from its JSON packet each time, so these checks also cover encoding and decoding.
class ChangeLogTest : public DataFixture {
 protected:
  QVariant PacketVariant(const QList<wire::Row>& rows) {
    return QVariant(wire::encodeRecordSet(Packet(rows)));
  }
  void EditCode(const QString& newCode) {
    cds->Edit();
    code->SetAsString(newCode);
    cds->Post();
  }
  wire::ChangeLog Delta() { return wire::decodeChangeLog(cds->GetDelta().toJsonObject()); }
  // "kind original-code>current-code" per change, codes read through the delta's columns.
  QStringList DeltaSummary() {
    const wire::ChangeLog delta = Delta();
    const int column = delta.indexOf(QStringLiteral("CDEMPRESA"));
    QStringList summary;
    for (const wire::Change& change : delta.changes) {
      const QString kind = change.kind == wire::ChangeKind::Inserted   ? "inserted"
                           : change.kind == wire::ChangeKind::Modified ? "modified"
                                                                       : "deleted";
      // value() rather than at(): an inserted change has an empty original row, and value() then
      // yields a null that prints as nothing, as in "inserted >05".
      summary.append(kind + " " + change.original.value(column).toString() + ">" +
                     change.current.value(column).toString());
    }
    return summary;
  }
};

struct ChangeCountCase {
  const char* name;
  QStringList steps;  // edit:<code>, insert:<code>, delete, next, merge
  int changeCount;
  QStringList delta;
};

TEST_F(ChangeLogTest, ChangeCountCountsRowsWithPendingChanges) {
  // The delta holds one entry per changed row, placed where that row first changed. In "one of
  // each", Insert puts 05 before the current row, giving 05, 11, 02, so two "next" steps reach 02
  // for the delete. The delta still lists 01>11 first, because it was changed first, although 05
  // now stands above it.
  const ChangeCountCase cases[] = {
      {"modified", {"edit:11"}, 1, {"modified 01>11"}},
      {"modified twice: one row, original as loaded",
       {"edit:11", "edit:12"},
       1,
       {"modified 01>12"}},
      {"modified back to the loaded values", {"edit:11", "edit:01"}, 0, {}},
      {"inserted", {"insert:05"}, 1, {"inserted >05"}},
      {"inserted then modified: stays inserted", {"insert:05", "edit:06"}, 1, {"inserted >06"}},
      {"inserted then deleted: gone", {"insert:05", "delete"}, 0, {}},
      {"deleted", {"delete"}, 1, {"deleted 01>"}},
      {"modified then deleted: original as loaded", {"edit:11", "delete"}, 1, {"deleted 01>"}},
      {"one of each, in the order of the first change",
       {"edit:11", "insert:05", "next", "next", "delete"},
       3,
       {"modified 01>11", "inserted >05", "deleted 02>"}},
      {"modified, then deleted after another change: one row, first change's place",
       {"next", "edit:22", "insert:05", "next", "delete"},
       2,
       {"deleted 02>", "inserted >05"}},
      {"merged, then modified: original is the merged value",
       {"edit:11", "merge", "edit:12"},
       1,
       {"modified 11>12"}},
      {"merged only", {"edit:11", "insert:05", "merge"}, 0, {}},
  };
  for (const ChangeCountCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has already called SetUp once; calling it again with TearDown in each round
    // gives every case a fresh data set and an empty change log. The framework's own TearDown at
    // the end then finds nothing left to free, which does no harm.
    SetUp();
    LoadTwo();
    for (const QString& step : c.steps) {
      if (step.startsWith("edit:")) {
        EditCode(step.mid(5));
      } else if (step.startsWith("insert:")) {
        cds->Insert();
        code->SetAsString(step.mid(7));
        cds->Post();
      } else if (step == "delete") {
        cds->Delete();
      } else if (step == "next") {
        cds->Next();
      } else if (step == "merge") {
        // Merging makes the current values the new baseline: after 01 becomes 11 and is merged, an
        // edit to 12 is reported as 11>12.
        cds->MergeChangeLog();
      }
    }
    EXPECT_EQ(cds->ChangeCount(), c.changeCount);
    EXPECT_EQ(DeltaSummary(), c.delta);
    TearDown();
  }
}

TEST_F(ChangeLogTest, AnUnmergedChangeTravelsAgainWithANewerOne) {
  LoadTwo();
  // A first save whose remote call failed: the change stays in the log.
  cds->Edit();
  mask->SetAsString(QStringLiteral("a.9"));
  cds->Post();
  // A later edit of the same row and one of another row.
  cds->Edit();
  value->SetAsFloat(99.0);
  cds->Post();
  cds->Next();
  EditCode(QStringLiteral("22"));

  const wire::ChangeLog delta = Delta();
  // Three posts but two rows: the second edit of row 01 joins the change already logged for it.
  ASSERT_EQ(delta.changes.size(), 2);
  const int maskColumn = delta.indexOf(QStringLiteral("CDPICTBEM"));
  const int valueColumn = delta.indexOf(QStringLiteral("VRMINDEPBEM"));
  const wire::Change& first = delta.changes.at(0);
  EXPECT_EQ(first.kind, wire::ChangeKind::Modified);
  // The original keeps both loaded values, even though the value column was only changed by the
  // second edit; the current row carries the results of both edits.
  EXPECT_EQ(first.original.at(maskColumn).toString(), QStringLiteral("a.99"));
  EXPECT_EQ(first.original.at(valueColumn).toDouble(), 10.5);
  EXPECT_EQ(first.current.at(maskColumn).toString(), QStringLiteral("a.9"));
  EXPECT_EQ(first.current.at(valueColumn).toDouble(), 99.0);
  // The first row reads 01>01 because its code was never edited, only its mask and value.
  EXPECT_EQ(DeltaSummary(), (QStringList{"modified 01>01", "modified 02>22"}));
}

TEST_F(ChangeLogTest, DeltaRoundTripsThroughThePacketFormat) {
  LoadTwo();
  cds->Edit();
  mask->SetAsString(QString());  // empty text, not null
  // The comma is the decimal separator of the Brazilian locale that SetUp installs, so this text
  // becomes 1234.5.
  value->SetAsString(QStringLiteral("1234,5"));
  cds->Post();
  cds->Append();
  code->SetAsString(QStringLiteral("03"));
  cds->Post();

  const QJsonObject packet = cds->GetDelta().toJsonObject();
  ASSERT_TRUE(wire::isChangeLogPacket(packet));
  const wire::ChangeLog delta = wire::decodeChangeLog(packet);

  // The columns follow the persistent fields, not the packet: code, mask, value, with the labels
  // set on the fields. The packet's NMEMPRESA has no field and so is absent.
  const QList<wire::FieldDef> expectedFields = {
      {"CDEMPRESA", wire::FieldKind::Text, 2, "Código empresa"},
      {"CDPICTBEM", wire::FieldKind::Text, 20, "Mascara"},
      {"VRMINDEPBEM", wire::FieldKind::Float, 0, "Valor Minimo"}};
  EXPECT_EQ(delta.fields, expectedFields);
  ASSERT_EQ(delta.changes.size(), 2);
  const wire::Change& modified = delta.changes.at(0);
  EXPECT_EQ(modified.kind, wire::ChangeKind::Modified);
  EXPECT_EQ(modified.original, (wire::Row{"01", "a.99", 10.5}));
  EXPECT_EQ(modified.current, (wire::Row{"01", "", 1234.5}));
  // The type tells empty text from null; toString() would give an empty string for both.
  EXPECT_EQ(modified.current.at(1).typeId(), QMetaType::QString);
  const wire::Change& inserted = delta.changes.at(1);
  EXPECT_EQ(inserted.kind, wire::ChangeKind::Inserted);
  // An inserted row has no original at all, while its current row has a slot for each field.
  // Fields that were never set travel as null.
  EXPECT_TRUE(inserted.original.isEmpty());
  ASSERT_EQ(inserted.current.size(), 3);
  EXPECT_EQ(inserted.current.at(0).toString(), QStringLiteral("03"));
  EXPECT_FALSE(inserted.current.at(1).isValid());
  EXPECT_FALSE(inserted.current.at(2).isValid());
}

TEST_F(ChangeLogTest, SetDataReplacesTheContentAndEmptiesTheLog) {
  // Both rounds start with one posted change on the last row. The second also leaves an unposted
  // edit open, which SetData must drop.
  for (const bool pendingEdit : {false, true}) {
    SCOPED_TRACE(pendingEdit ? "from edit state" : "from browse state");
    SetUp();
    LoadTwo();
    RecordingLink* link = Link(QStringLiteral("CDEMPRESA"));
    cds->Last();
    EditCode(QStringLiteral("22"));
    if (pendingEdit) {
      cds->Edit();
      code->SetAsString(QStringLiteral("33"));
    }
    log.clear();

    cds->SetData(PacketVariant({PacketRow("07", "a.9", 1.0), PacketRow("08", "9", 2.0)}));

    EXPECT_EQ(cds->State(), dsBrowse);
    EXPECT_EQ(cds->ChangeCount(), 0);
    EXPECT_EQ(cds->RecordCount(), 2);
    // The cursor stood on row 2 before the load, so this shows that it moves back to the first new
    // row.
    EXPECT_EQ(cds->RecNo(), 1);
    EXPECT_EQ(code->AsString(), QStringLiteral("07"));
    EXPECT_EQ(link->shown, QStringLiteral("07"));
    // A state event comes only when SetData has to leave the edit state. Its text reads
    // "changes:0", so the log is already empty when listeners are told; from browse state there is
    // no such event.
    EXPECT_EQ(log.contains(QStringLiteral("state:browse changes:0")), pendingEdit);
    TearDown();
  }
}

TEST_F(ChangeLogTest, AnEmptyPacketLeavesAnEmptyDataSetThatInsertsOnEdit) {
  LoadTwo();
  // The packet has no rows but still describes its columns, so the data set opens. With no row to
  // edit, Edit starts an insert instead.
  cds->SetData(PacketVariant({}));
  EXPECT_TRUE(cds->IsEmpty());
  EXPECT_EQ(cds->State(), dsBrowse);
  EXPECT_EQ(code->AsString(), QString());
  cds->Edit();
  EXPECT_EQ(cds->State(), dsInsert);
}

TEST_F(ChangeLogTest, PersistentFieldsAreMatchedByName) {
  // PacketRow puts the value first and the code last, the reverse of the field order, so matching
  // by position would fail here.
  cds->SetData(PacketVariant({PacketRow("01", "a.99", 10.5)}));
  EXPECT_EQ(code->AsString(), QStringLiteral("01"));
  EXPECT_EQ(mask->AsString(), QStringLiteral("a.99"));
  EXPECT_DOUBLE_EQ(value->AsFloat(), 10.5);
  EXPECT_EQ(cds->FieldCount(), 3);  // the packet's extra column makes no field
  EXPECT_EQ(cds->FindField(QStringLiteral("NMEMPRESA")), nullptr);

  // Data carries the fields' columns in field order.
  const wire::RecordSet data = wire::decodeRecordSet(cds->Data().toJsonObject());
  ASSERT_EQ(data.fields.size(), 3);
  EXPECT_EQ(data.fields.at(0).name, QStringLiteral("CDEMPRESA"));
  EXPECT_EQ(data.rows, (QList<wire::Row>{{"01", "a.99", 10.5}}));
}

TEST_F(ChangeLogTest, APacketThatDoesNotFitRaisesAndKeepsTheOldContent) {
  struct Case {
    const char* name;
    QJsonObject packet;
    QString messagePart;
  };
  // Each packet below has a single fault. The column is removed from the rows as well as from the
  // field list, so that row width and field count still agree and the missing column is what gets
  // reported.
  wire::RecordSet missing = Packet({PacketRow("07", "a.9", 1.0)});
  missing.fields.removeAt(2);  // no CDPICTBEM
  for (wire::Row& row : missing.rows) row.removeAt(2);
  wire::RecordSet otherKind = Packet({PacketRow("07", "a.9", 1.0)});
  otherKind.fields[0].kind = wire::FieldKind::Text;  // VRMINDEPBEM as text
  otherKind.fields[0].size = 10;
  // The value becomes text along with its column's kind, which keeps the packet consistent in
  // itself; it only disagrees with the persistent float field.
  otherKind.rows[0][0] = QStringLiteral("1");
  // There is a format, a version and rows, but no field list, so it cannot be decoded as a record
  // set.
  QJsonObject garbage{{"format", "hox.recordset"}, {"version", 1}, {"rows", QJsonArray()}};
  const Case cases[] = {
      {"missing column", wire::encodeRecordSet(missing), "'CDPICTBEM'"},
      {"column of another kind", wire::encodeRecordSet(otherKind), "'VRMINDEPBEM'"},
      {"undecodable packet", garbage, "Pacote de dados inválido"},
      {"a change log instead of a record set",
       wire::encodeChangeLog(wire::ChangeLog{{{"CDEMPRESA", wire::FieldKind::Text, 2, {}}}, {}}),
       "Pacote de dados inválido"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    LoadTwo();
    RecordingLink* link = Link(QStringLiteral("CDEMPRESA"));
    cds->Next();
    EditCode(QStringLiteral("22"));
    cds->Edit();
    mask->SetAsString(QStringLiteral("9.99"));
    // By now the data set stands on row 2 with one posted change and an unposted mask edit. The
    // count and the cleared log let the checks below see any notification sent by the failed load.
    const int shown = link->dataChanges;
    log.clear();

    try {
      cds->SetData(QVariant(c.packet));
      ADD_FAILURE() << "no exception";
    } catch (const EDatabaseError& error) {
      // The message starts with the component name given in SetUp, followed by the reason.
      EXPECT_TRUE(error.Message().startsWith(QStringLiteral("cdsTeste: "))) << error.what();
      EXPECT_TRUE(error.Message().contains(c.messagePart)) << error.what();
    }

    // A rejected packet must be refused before anything is replaced: state, typed text, cursor,
    // rows and change log all stay, and no link or data source hears of it. ChangeCount is 1 for
    // the posted code edit.
    EXPECT_EQ(cds->State(), dsEdit);
    EXPECT_EQ(mask->AsString(), QStringLiteral("9.99"));
    EXPECT_EQ(code->AsString(), QStringLiteral("22"));
    EXPECT_EQ(cds->RecNo(), 2);
    EXPECT_EQ(cds->RecordCount(), 2);
    EXPECT_EQ(cds->ChangeCount(), 1);
    EXPECT_EQ(link->dataChanges, shown);
    EXPECT_TRUE(log.isEmpty());
    TearDown();
  }
}

TEST_F(ChangeLogTest, AWiderPacketColumnKeepsItsValuesWhole) {
  wire::RecordSet wide = Packet({PacketRow("07", "a.9", 1.0)});
  // Index 3 is CDEMPRESA in packet order. The packet declares size 3 and so fits its own text,
  // while the persistent field keeps its size of 2.
  wide.fields[3].size = 3;
  wide.rows[0][3] = QStringLiteral("123");  // CDEMPRESA holds 2 characters
  cds->SetData(QVariant(wire::encodeRecordSet(wide)));
  EXPECT_EQ(code->AsString(), QStringLiteral("123"));
  EXPECT_EQ(code->Size(), 2);
  cds->Edit();
  mask->SetAsString(QStringLiteral("9"));
  cds->Post();
  const wire::ChangeLog delta = wire::decodeChangeLog(cds->GetDelta().toJsonObject());
  ASSERT_EQ(delta.changes.size(), 1);
  // The delta's original also holds the whole "123". If loading cut it to "12", the original sent
  // back would no longer match what was delivered.
  EXPECT_EQ(delta.changes.at(0).original.at(0).toString(), QStringLiteral("123"));
  cds->Edit();
  code->SetAsString(QStringLiteral("456"));  // a new text is cut to the field's size
  EXPECT_EQ(code->AsString(), QStringLiteral("45"));
}

TEST_F(ChangeLogTest, WithoutPersistentFieldsTheFieldsComeFromThePacket) {
  TClientDataSet plain(nullptr);
  plain.SetData(PacketVariant({PacketRow("01", "a.99", 10.5)}));
  // With no fields of its own, the data set creates one per packet column, NMEMPRESA included, in
  // packet order and with the packet's sizes.
  ASSERT_EQ(plain.FieldCount(), 4);
  EXPECT_EQ(plain.Fields(0)->FieldName(), QStringLiteral("VRMINDEPBEM"));
  EXPECT_EQ(plain.Fields(0)->DataType(), ftFloat);
  EXPECT_EQ(plain.Fields(1)->DataType(), ftString);
  EXPECT_EQ(plain.Fields(1)->Size(), 40);
  EXPECT_EQ(plain.FieldByName(QStringLiteral("NMEMPRESA"))->AsString(),
            QStringLiteral("Empresa 01"));
  EXPECT_EQ(plain.FieldByName(QStringLiteral("VRMINDEPBEM"))->AsString(), QStringLiteral("10,5"));
  // New content brings new fields.
  wire::RecordSet other;
  other.fields = {{"CONTADOR", wire::FieldKind::Float, 0, {}}};
  plain.LoadRecordSet(other);
  ASSERT_EQ(plain.FieldCount(), 1);
  // No rows were loaded, and a float field without a value reads as 0.0.
  EXPECT_EQ(plain.FieldByName(QStringLiteral("CONTADOR"))->AsFloat(), 0.0);
  plain.Close();
  // Fields created from a packet last only while the data set is open; Close removes them.
  EXPECT_EQ(plain.FieldCount(), 0);
}

TEST_F(ChangeLogTest, LoadRecordSetConvertsValuesFromElsewhere) {
  TClientDataSet query(nullptr);
  wire::RecordSet records;
  records.fields = {{"CDEMPRESA", wire::FieldKind::Text, 2, "Código"},
                    {"CONTADOR", wire::FieldKind::Float, 0, {}}};
  // An integer is accepted for a float column and becomes 3.0; an invalid QVariant is loaded as
  // null.
  records.rows = {{QStringLiteral("01"), QVariant(qlonglong(3))}, {QVariant(), QVariant()}};
  query.LoadRecordSet(records);
  EXPECT_EQ(query.FieldByName("CONTADOR")->AsFloat(), 3.0);
  EXPECT_EQ(query.FieldByName("CDEMPRESA")->DisplayLabel(), QStringLiteral("Código"));
  query.Next();
  EXPECT_TRUE(query.FieldByName("CDEMPRESA")->IsNull());

  // The bad rows are a text that is no number, a text longer than the 2 characters its column
  // declares, and a row with one value for two columns.
  for (const wire::Row& bad :
       {wire::Row{QStringLiteral("01"), QStringLiteral("três")},
        wire::Row{QStringLiteral("012"), 1.0}, wire::Row{QStringLiteral("01")}}) {
    // The bad row comes second, behind a valid one, so a load that stored rows as it checked them
    // would leave "02" behind.
    records.rows = {{QStringLiteral("02"), 1.0}, bad};
    EXPECT_THROW(query.LoadRecordSet(records), EDatabaseError);
    EXPECT_EQ(query.RecordCount(), 2);
    // The cursor is still where Next() left it, on the second of the old rows.
    EXPECT_EQ(query.RecNo(), 2);
  }
}

TEST_F(ChangeLogTest, CreateDataSetFromFieldDefs) {
  TClientDataSet plain(nullptr);
  // There is nothing to build from yet, neither fields nor field definitions, so creation raises.
  EXPECT_THROW(plain.CreateDataSet(), EDatabaseError);
  plain.FieldDefs().Add(QStringLiteral("CDTIPOFORN"), ftString, 3);
  plain.FieldDefs().Add(QStringLiteral("CONTADOR"), ftFloat);
  plain.CreateDataSet();
  EXPECT_EQ(plain.State(), dsBrowse);
  EXPECT_TRUE(plain.IsEmpty());
  ASSERT_EQ(plain.FieldCount(), 2);
  plain.Append();
  plain.Fields(0)->SetAsString(QStringLiteral("0012"));
  plain.Post();
  // The definition's size of 3 becomes the field's size, so "0012" is cut to "001".
  EXPECT_EQ(plain.Fields(0)->AsString(), QStringLiteral("001"));
  EXPECT_EQ(plain.ChangeCount(), 1);
}

}  // namespace
