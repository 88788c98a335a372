// Record-set and change-log packets: round trips through JSON text, and strict decoding.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "wire/Packet.h"

using namespace wire;

namespace {

// What travels: through JSON text, as on the socket.
QJsonObject throughText(const QJsonObject& packet) {
  // Going through text means that the decoder gets only what JSON can carry, not values kept alive
  // in the object.
  return QJsonDocument::fromJson(QJsonDocument(packet).toJson(QJsonDocument::Compact)).object();
}

// The tests below address these columns and rows by number and expect their names and sizes in
// error messages, so a change here has to be followed there.
RecordSet companyParameters() {
  RecordSet records;
  records.fields = {{"CDEMPRESA", FieldKind::Text, 2, "Código empresa"},
                    {"CDPICTBEM", FieldKind::Text, 20, "Mascara"},
                    {"VRMINDEPBEM", FieldKind::Float, 0, "Valor Minimo"},
                    {"NRDIAAQUIBEM", FieldKind::Text, 2, ""}};
  // The first row ends in an empty text and the second is null behind its key, so both kinds of
  // missing value are present.
  records.rows = {{QString("01"), QString("a.9999.999"), 150.25, QString("")},
                  {QString("02"), QVariant(), QVariant(), QVariant()}};
  return records;
}

// The starting point for the refusal tests: it must be valid as a whole, so that an error can come
// only from what a case spoils.
QJsonObject validRecordSetPacket() {
  return encodeRecordSet(companyParameters());
}

}  // namespace

TEST(Packet, RecordSetRoundTripKeepsNullApartFromEmptyText) {
  const RecordSet decoded = decodeRecordSet(throughText(encodeRecordSet(companyParameters())));
  EXPECT_EQ(decoded.fields, companyParameters().fields);
  // Stops the test on a wrong count, because the lines below index into the rows.
  ASSERT_EQ(decoded.rows.size(), 2);
  EXPECT_EQ(decoded.rows[0][0], QVariant(QString("01")));
  // Compared as a number, 150.25, which a double holds exactly.
  EXPECT_EQ(decoded.rows[0][2].toDouble(), 150.25);
  // "" stays a text; null stays null.
  EXPECT_TRUE(decoded.rows[0][3].isValid());
  EXPECT_EQ(decoded.rows[0][3].toString(), QString(""));
  EXPECT_FALSE(decoded.rows[1][1].isValid());
  EXPECT_FALSE(decoded.rows[1][2].isValid());
  EXPECT_FALSE(decoded.rows[1][3].isValid());
  EXPECT_EQ(decoded.indexOf("VRMINDEPBEM"), 2);
  // Names are matched with their case, and -1 stands for a field that is not found.
  EXPECT_EQ(decoded.indexOf("vrmindepbem"), -1);
}

TEST(Packet, DatabaseNullsAreNullAndNullStringsAreEmptyTexts) {
  RecordSet records;
  records.fields = {{"A", FieldKind::Text, 5, ""}, {"B", FieldKind::Float, 0, ""}};
  // The database layer's nulls are typed variants; a default QString is an empty text.
  records.rows = {
      {QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<double>())},
      {QVariant(QString()), 0}};
  const RecordSet decoded = decodeRecordSet(throughText(encodeRecordSet(records)));
  EXPECT_FALSE(decoded.rows[0][0].isValid());
  EXPECT_FALSE(decoded.rows[0][1].isValid());
  EXPECT_EQ(decoded.rows[1][0], QVariant(QString("")));
  // The value went in as the integer 0 and comes back as a double, like other numbers read from
  // JSON.
  EXPECT_EQ(decoded.rows[1][1], QVariant(0.0));
}

TEST(Packet, EmptyRecordSetRoundTrip) {
  RecordSet records = companyParameters();
  records.rows.clear();
  const RecordSet decoded = decodeRecordSet(throughText(encodeRecordSet(records)));
  // The columns travel apart from the rows, so a reader still learns them when there is no data.
  EXPECT_EQ(decoded.fields.size(), 4);
  EXPECT_TRUE(decoded.rows.isEmpty());
  // For a record set the answer is a plain false, not an exception.
  EXPECT_FALSE(isChangeLogPacket(encodeRecordSet(records)));
}

TEST(Packet, TextLimitCountsCharactersNotBytes) {
  RecordSet records;
  // "ção" takes five bytes in UTF-8. The second text has three characters but four UTF-16 units
  // and six bytes, so counting bytes or QString's length would refuse it at size 3.
  records.fields = {{"NMEMPRESA", FieldKind::Text, 3, ""}};
  records.rows = {{QString("ção")},
                  {QString::fromUtf8("a\xF0\x9F\x98\x80z")}};  // 3 characters each
  EXPECT_EQ(decodeRecordSet(throughText(encodeRecordSet(records))).rows[1][0],
            QVariant(QString::fromUtf8("a\xF0\x9F\x98\x80z")));
}

TEST(Packet, ChangeLogRoundTripOfEachKind) {
  ChangeLog log;
  log.fields = {{"CDEMPRESA", FieldKind::Text, 2, ""}, {"VRMINDEPBEM", FieldKind::Float, 0, ""}};
  // An inserted row has only current values, a deleted one only its original values and a modified
  // one both; the side that does not apply is an empty row.
  log.changes = {{ChangeKind::Inserted, {}, {QString("03"), 10.0}},
                 {ChangeKind::Modified, {QString("01"), QVariant()}, {QString("01"), 0.5}},
                 {ChangeKind::Deleted, {QString("02"), QString()}, {}}};
  // The second column is a Float, so the text placed there above gives way to a null before the
  // log is encoded.
  log.changes[2].original[1] = QVariant();
  const QJsonObject packet = encodeChangeLog(log);
  EXPECT_TRUE(isChangeLogPacket(packet));
  const ChangeLog decoded = decodeChangeLog(throughText(packet));
  EXPECT_EQ(decoded.fields, log.fields);
  // Guards the indexing below.
  ASSERT_EQ(decoded.changes.size(), 3);
  EXPECT_EQ(decoded.changes[0].kind, ChangeKind::Inserted);
  EXPECT_TRUE(decoded.changes[0].original.isEmpty());
  EXPECT_EQ(decoded.changes[0].current, log.changes[0].current);
  EXPECT_EQ(decoded.changes[1].kind, ChangeKind::Modified);
  // A null among the original values stays a null, apart from the current value 0.5 of the same
  // column.
  EXPECT_FALSE(decoded.changes[1].original[1].isValid());
  EXPECT_EQ(decoded.changes[1].current[1].toDouble(), 0.5);
  EXPECT_EQ(decoded.changes[2].kind, ChangeKind::Deleted);
  EXPECT_TRUE(decoded.changes[2].current.isEmpty());
}

TEST(Packet, ARecordSetIsNotAChangeLogAndBackwards) {
  EXPECT_THROW(decodeChangeLog(validRecordSetPacket()), PacketError);
  // Even a log without fields and changes is told from a record set.
  EXPECT_THROW(decodeRecordSet(encodeChangeLog({})), PacketError);
  // A format that is unknown or absent throws instead of answering false, so a caller cannot take
  // a foreign packet for a record set.
  EXPECT_THROW(isChangeLogPacket(QJsonObject{{"format", "other"}}), PacketError);
  EXPECT_THROW(isChangeLogPacket(QJsonObject{}), PacketError);
}

// The sender gets the error before anything travels. Traced: "001" has three characters for a size
// of 2; taking the last value from the second row leaves three for four fields; renaming the
// second field repeats the name of the first.
TEST(Packet, EncodingRefusesWhatDecodingWouldRefuse) {
  const struct {
    const char* name;
    std::function<void(RecordSet&)> spoil;
    const char* error;
  } cases[] = {
      {"text too long", [](RecordSet& r) { r.rows[0][0] = QString("001"); }, "exceeds size 2"},
      {"number in a text", [](RecordSet& r) { r.rows[0][0] = 1.0; }, "text expected"},
      {"text in a float", [](RecordSet& r) { r.rows[0][2] = QString("1"); }, "number expected"},
      {"not finite", [](RecordSet& r) { r.rows[0][2] = qInf(); }, "not finite"},
      {"short row", [](RecordSet& r) { r.rows[1].removeLast(); }, "row 1 has 3 values for 4"},
      {"duplicate", [](RecordSet& r) { r.fields[1].name = "CDEMPRESA"; }, "duplicate field"},
  };
  for (const auto& c : cases) {
    // A new set for each case, so that the damage of one does not reach the next.
    RecordSet records = companyParameters();
    c.spoil(records);
    try {
      encodeRecordSet(records);
      // Reached only when encoding went through without an exception.
      ADD_FAILURE() << c.name << ": encoded";
    } catch (const PacketError& e) {
      // Only a part of the message is looked for, which leaves its other wording free.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

// The cases go from the outside in: members of the packet, then the field descriptions, then the
// rows, then single values. The sizes 0 and kMaxTextSize + 1 lie just outside the permitted range
// on either side. A Float field must not have a size other than 0, and unknown members are refused
// rather than skipped, both in the packet and in a field.
TEST(Packet, MalformedPacketsAreRefusedWithTheirReason) {
  using Spoil = std::function<void(QJsonObject&)>;
  // Changes one member of the field at index i. Reading out of a QJsonObject gives copies, so the
  // field has to be stored back into the array and the array into the packet, or the change would
  // be lost.
  auto field = [](QJsonObject& p, int i, const char* key, const QJsonValue& v) {
    QJsonArray fields = p["fields"].toArray();
    QJsonObject f = fields[i].toObject();
    // An undefined value is the sign to remove the member, which the cases for a missing kind or
    // size use.
    if (v.isUndefined())
      f.remove(key);
    else
      f[key] = v;
    fields[i] = f;
    p["fields"] = fields;
  };
  // Replaces one value, with the same storing back of copies. The value stands between row and
  // column: cell(p, 0, 1, 0) puts the number 1 into the first column of row 0.
  auto cell = [](QJsonObject& p, int row, const QJsonValue& v, int column) {
    QJsonArray rows = p["rows"].toArray();
    QJsonArray r = rows[row].toArray();
    r[column] = v;
    rows[row] = r;
    p["rows"] = rows;
  };
  const struct {
    const char* name;
    Spoil spoil;
    const char* error;  // part of the message
  } cases[] = {
      {"no format", [](QJsonObject& p) { p.remove("format"); }, "format"},
      {"wrong version", [](QJsonObject& p) { p["version"] = 2; }, "unsupported version 2"},
      {"version as text", [](QJsonObject& p) { p["version"] = "1"; },
       "\"version\" must be an integer"},
      {"unknown member", [](QJsonObject& p) { p["extra"] = 1; }, "unknown member \"extra\""},
      {"fields not an array", [](QJsonObject& p) { p["fields"] = "x"; },
       "\"fields\" must be an array"},
      {"rows missing", [](QJsonObject& p) { p.remove("rows"); }, "missing \"rows\""},
      {"unknown kind", [&](QJsonObject& p) { field(p, 2, "kind", "integer"); },
       "field \"VRMINDEPBEM\": unknown kind \"integer\""},
      {"kind missing", [&](QJsonObject& p) { field(p, 0, "kind", QJsonValue::Undefined); },
       "field \"CDEMPRESA\": missing \"kind\""},
      {"text without size", [&](QJsonObject& p) { field(p, 1, "size", QJsonValue::Undefined); },
       "field \"CDPICTBEM\": missing \"size\""},
      {"size zero", [&](QJsonObject& p) { field(p, 1, "size", 0); }, "\"CDPICTBEM\" has size 0"},
      {"size too large", [&](QJsonObject& p) { field(p, 1, "size", kMaxTextSize + 1); },
       "outside 1 to"},
      {"fractional size", [&](QJsonObject& p) { field(p, 1, "size", 2.5); }, "must be an integer"},
      {"float with size", [&](QJsonObject& p) { field(p, 2, "size", 8); }, "must be 0"},
      {"label not text", [&](QJsonObject& p) { field(p, 0, "label", 3); },
       "\"label\" must be text"},
      {"unknown field member", [&](QJsonObject& p) { field(p, 0, "required", true); },
       "unknown member \"required\""},
      {"nameless field", [&](QJsonObject& p) { field(p, 3, "name", ""); }, "field without a name"},
      {"duplicate column", [&](QJsonObject& p) { field(p, 3, "name", "CDPICTBEM"); },
       "duplicate field \"CDPICTBEM\""},
      {"missing column",
       [](QJsonObject& p) {
         QJsonArray rows = p["rows"].toArray();
         QJsonArray r = rows[0].toArray();
         r.removeLast();
         // The row is a copy too; without this and the next step the packet would stay valid and
         // the case would fail.
         rows[0] = r;
         p["rows"] = rows;
       },
       "row 0 has 3 values for 4 fields"},
      {"extra column",
       [](QJsonObject& p) {
         QJsonArray rows = p["rows"].toArray();
         QJsonArray r = rows[1].toArray();
         // A fifth value for four fields: surplus values are refused, not ignored.
         r.append("x");
         rows[1] = r;
         p["rows"] = rows;
       },
       "row 1 has 5 values for 4 fields"},
      {"row not an array", [](QJsonObject& p) { p["rows"] = QJsonArray{QJsonObject{}}; },
       "row 0: array expected"},
      {"number in text column", [&](QJsonObject& p) { cell(p, 0, 1, 0); },
       "row 0, field \"CDEMPRESA\": text or null expected"},
      {"text in float column", [&](QJsonObject& p) { cell(p, 0, "150", 2); },
       "row 0, field \"VRMINDEPBEM\": number or null expected"},
      {"boolean in text column", [&](QJsonObject& p) { cell(p, 1, true, 3); },
       "field \"NRDIAAQUIBEM\": text or null expected"},
      {"text over size", [&](QJsonObject& p) { cell(p, 0, "123", 0); },
       "row 0, field \"CDEMPRESA\": text of 3 characters exceeds size 2"},
  };
  for (const auto& c : cases) {
    // Encoded anew each time, so that a packet carries just one defect and the message can be tied
    // to it.
    QJsonObject packet = validRecordSetPacket();
    c.spoil(packet);
    try {
      decodeRecordSet(packet);
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const PacketError& e) {
      // The message has to give the reason and, in most cases, the field or row at fault, so an
      // error for another reason does not pass.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.name << ": got \"" << e.what() << "\"";
    }
  }
}

TEST(Packet, SizeLimitsOnFieldsAndRows) {
  QJsonObject packet = validRecordSetPacket();
  QJsonArray fields;
  // The loop includes the limit and so makes kMaxFields + 1 fields. Numbered names keep them
  // distinct, so that no duplicate is refused instead.
  for (int i = 0; i <= kMaxFields; ++i)
    fields.append(QJsonObject{{"name", QString("F%1").arg(i)}, {"kind", "float"}});
  packet["fields"] = fields;
  // The old rows have four values each and would be refused for their length, whatever the number
  // of fields.
  packet["rows"] = QJsonArray();
  EXPECT_THROW(decodeRecordSet(packet), PacketError);

  RecordSet records;
  records.fields = {{"N", FieldKind::Float, 0, ""}};
  // One row more than permitted.
  for (int i = 0; i <= kMaxRows; ++i) records.rows.append(Row{double(i)});
  EXPECT_THROW(encodeRecordSet(records), PacketError);
  // Now exactly kMaxRows rows are left, and that number must still pass both encoding and
  // decoding.
  records.rows.removeLast();
  EXPECT_EQ(decodeRecordSet(encodeRecordSet(records)).rows.size(), kMaxRows);
}

// The kind decides which sides a change may carry: "inserted" only current, "deleted" only
// original, "modified" both. The values inside follow the same rules as in a record set: the
// number 1 does not fit a text column, and "011" is too long for size 2.
TEST(Packet, MalformedChangeLogs) {
  ChangeLog log;
  log.fields = {{"CDEMPRESA", FieldKind::Text, 2, ""}};
  // A valid change, needed only to get a valid packet; each case puts its own in its place.
  log.changes = {{ChangeKind::Modified, {QString("01")}, {QString("01")}}};
  const struct {
    const char* name;
    QJsonObject change;
    const char* error;
  } cases[] = {
      {"unknown kind", {{"kind", "upserted"}, {"current", QJsonArray{"01"}}}, "unknown kind"},
      {"modified without original",
       {{"kind", "modified"}, {"current", QJsonArray{"01"}}},
       "needs \"original\""},
      {"inserted with original",
       {{"kind", "inserted"}, {"original", QJsonArray{"01"}}, {"current", QJsonArray{"01"}}},
       "cannot carry \"original\""},
      {"deleted with current",
       {{"kind", "deleted"}, {"original", QJsonArray{"01"}}, {"current", QJsonArray{"01"}}},
       "cannot carry \"current\""},
      {"wrong value", {{"kind", "inserted"}, {"current", QJsonArray{1}}}, "text or null expected"},
      {"too long", {{"kind", "inserted"}, {"current", QJsonArray{"011"}}}, "exceeds size 2"},
  };
  for (const auto& c : cases) {
    QJsonObject packet = encodeChangeLog(log);
    // Replaces the whole list, so the spoiled change is the only one that can cause the error.
    packet["changes"] = QJsonArray{c.change};
    try {
      decodeChangeLog(packet);
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const PacketError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos)
          << c.name << ": got \"" << e.what() << "\"";
    }
  }
}
