/*
 * Turns record sets and change logs into JSON packets and back, and throws PacketError when a
 * check on them fails. Encoding checks the whole value first and then writes it through
 * json::Writer; the encode functions parse that text again for callers that want an object.
 * Decoding goes from the header to the member names, the field list and then the rows, since each
 * row is read by the fields at the same positions. Both directions share checkFields, checkRow and
 * checkRowCount, so the limits are the same in memory and on the wire.
 */
#include "wire/Packet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "wire/JsonWriter.h"

namespace wire {

namespace {

// Written by the encoders and compared by the decoders, so a change here alters both sides of the
// wire format.
const QString kRecordSetFormat = QStringLiteral("hox.recordset");
const QString kChangeLogFormat = QStringLiteral("hox.changelog");
constexpr int kVersion = 1;
constexpr int kMaxNameLength = 128;

[[noreturn]] void fail(const QString& message) {
  throw PacketError(message.toStdString());
}

// Characters, not UTF-16 units: a character outside the basic plane counts once.
qsizetype characterCount(const QString& text) {
  qsizetype count = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // The high half of a pair is passed over and its low half counted, so a letter and one emoji
    // outside the basic plane make 3 units but 2 characters. A lone half counts as one.
    if (!(text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()))
      ++count;
  }
  return count;
}

bool isNullValue(const QVariant& value) {
  return !value.isValid() || value.isNull();
}

bool isNumber(const QVariant& value) {
  // Bool is not in the list, so checkRow refuses true in a float field, though QVariant could
  // convert it.
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return true;
    default:
      return false;
  }
}

// The checks that hold for a packet in memory and on the wire alike.
void checkFields(const QList<FieldDef>& fields) {
  if (fields.size() > kMaxFields)
    fail(QStringLiteral("packet has %1 fields, more than the limit of %2")
             .arg(fields.size())
             .arg(kMaxFields));
  // Sorted views instead of a hash set: no allocation per name in this hot check.
  std::vector<QStringView> names;
  // The views point into the names held by fields, which must stay unchanged until the checks are
  // done.
  names.reserve(fields.size());
  for (const FieldDef& field : fields) names.push_back(field.name);
  std::sort(names.begin(), names.end());
  // Sorting puts equal names side by side. One pair is enough, as the first field that bears the
  // name ends the check.
  const auto duplicate = std::adjacent_find(names.begin(), names.end());
  // This pass goes in the list's own order. An empty name is reported as such, even when two
  // fields have one, because that test comes before the duplicate test.
  for (const FieldDef& field : fields) {
    if (field.name.isEmpty()) fail(QStringLiteral("field without a name"));
    if (field.name.size() > kMaxNameLength)
      fail(QStringLiteral("field name longer than %1 characters").arg(kMaxNameLength));
    if (duplicate != names.end() && *duplicate == field.name)
      fail(QStringLiteral("duplicate field \"%1\"").arg(field.name));
    if (field.kind == FieldKind::Text && (field.size < 1 || field.size > kMaxTextSize))
      fail(QStringLiteral("text field \"%1\" has size %2, outside 1 to %3")
               .arg(field.name)
               .arg(field.size)
               .arg(kMaxTextSize));
    if (field.kind == FieldKind::Float && field.size != 0)
      fail(QStringLiteral("float field \"%1\" has size %2, must be 0")
               .arg(field.name)
               .arg(field.size));
  }
}

// Matches values to fields by position, hence the count test before the loop. A null passes in a
// field of either kind; rowIndex serves only the messages.
void checkRow(const QList<FieldDef>& fields, const Row& row, qsizetype rowIndex) {
  if (row.size() != fields.size())
    fail(QStringLiteral("row %1 has %2 values for %3 fields")
             .arg(rowIndex)
             .arg(row.size())
             .arg(fields.size()));
  for (qsizetype i = 0; i < row.size(); ++i) {
    const FieldDef& field = fields.at(i);
    const QVariant& value = row.at(i);
    if (isNullValue(value)) continue;
    if (field.kind == FieldKind::Text) {
      if (value.typeId() != QMetaType::QString)
        fail(QStringLiteral("row %1, field \"%2\": text expected").arg(rowIndex).arg(field.name));
      const qsizetype length = characterCount(value.toString());
      if (length > field.size)
        fail(QStringLiteral("row %1, field \"%2\": text of %3 characters exceeds size %4")
                 .arg(rowIndex)
                 .arg(field.name)
                 .arg(length)
                 .arg(field.size));
    } else {
      if (!isNumber(value))
        fail(QStringLiteral("row %1, field \"%2\": number expected").arg(rowIndex).arg(field.name));
      // JSON has no NaN or infinity, and json::Writer would turn them into null without a word, so
      // they stop here.
      if (!std::isfinite(value.toDouble()))
        fail(QStringLiteral("row %1, field \"%2\": number is not finite")
                 .arg(rowIndex)
                 .arg(field.name));
    }
  }
}

void checkRowCount(qsizetype count) {
  // Exactly kMaxRows is still accepted. The changes of a log are counted against the same limit.
  if (count > kMaxRows)
    fail(QStringLiteral("packet has %1 rows, more than the limit of %2").arg(count).arg(kMaxRows));
}

// --- encoding ---

QLatin1StringView kindName(FieldKind kind) {
  return kind == FieldKind::Text ? QLatin1StringView("text") : QLatin1StringView("float");
}

QLatin1StringView changeKindName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Inserted:
      return QLatin1StringView("inserted");
    case ChangeKind::Modified:
      return QLatin1StringView("modified");
    case ChangeKind::Deleted:
      break;
  }
  return QLatin1StringView("deleted");
}

// Leaves the packet's outer object open: the caller adds its own members and must end it.
void writeHeader(json::Writer& out, const QString& format, const QList<FieldDef>& fields) {
  out.beginObject().key(QLatin1StringView("format")).string(format);
  out.key(QLatin1StringView("version")).integer(kVersion);
  out.key(QLatin1StringView("fields")).beginArray();
  for (const FieldDef& field : fields) {
    out.beginObject().key(QLatin1StringView("name")).string(field.name);
    out.key(QLatin1StringView("kind")).string(kindName(field.kind));
    // checkFields has made sure that a float field's size is 0, so leaving it out loses nothing.
    if (field.kind == FieldKind::Text) out.key(QLatin1StringView("size")).integer(field.size);
    if (!field.displayLabel.isEmpty())
      out.key(QLatin1StringView("label")).string(field.displayLabel);
    out.endObject();
  }
  out.endArray();
}

// How a row's numbers are written: a reply's in the shortest form that reads back the same; a
// change log's as the document model writes a double (integers beyond 2^53 digit for digit),
// as the rest of a request's values are.
enum class Numbers { Shortest, AsDocument };

// The row has been checked: a value is null, a QString in a text field or a number.
void writeRow(json::Writer& out, const QList<FieldDef>& fields, const Row& row,
              Numbers numbers = Numbers::Shortest) {
  // The cast below reads the variant's storage as a QString without a conversion, which holds only
  // for a row that checkRow has passed. The two number forms differ for large values: 1e17 is
  // written 1e+17 as Shortest and 100000000000000000 as AsDocument.
  out.beginArray();
  for (qsizetype i = 0; i < row.size(); ++i) {
    const QVariant& value = row.at(i);
    if (isNullValue(value))
      out.null();
    else if (fields.at(i).kind == FieldKind::Text)
      out.string(*static_cast<const QString*>(value.constData()));
    else if (numbers == Numbers::AsDocument)
      out.value(QJsonValue(value.toDouble()));
    else
      out.number(value.toDouble());
  }
  out.endArray();
}

// Parses the written text back, so the object form follows from the same writing code as the text
// form and cannot drift from it.
QJsonObject toObject(const json::Writer& out) {
  return QJsonDocument::fromJson(out.bytes()).object();
}

// --- decoding ---

// Names the part of a packet that an error message is about; its text is made only when a
// message is, not for every field decoded.
class Where {
 public:
  explicit Where(QLatin1StringView part) : part_(part) {}
  Where(QLatin1StringView part, qsizetype index) : part_(part), index_(index) {}
  // Keeps the address of the name, not a copy, so the string must outlive this object.
  Where(QLatin1StringView part, const QString& name) : part_(part), name_(&name) {}

  QString text() const {
    // Gives field "price" with a name, field 3 with an index, and plain packet with neither.
    if (name_) return QStringLiteral("%1 \"%2\"").arg(part_, *name_);
    if (index_ >= 0) return QStringLiteral("%1 %2").arg(part_).arg(index_);
    return part_;
  }

 private:
  QLatin1StringView part_;
  qsizetype index_ = -1;
  const QString* name_ = nullptr;
};

const Where kPacket(QLatin1StringView("packet"));

// Refuses names outside the list; that a listed member is present is for required() to find out.
void checkMembers(const QJsonObject& object, std::initializer_list<QLatin1StringView> allowed,
                  const Where& where) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    const QString key = it.key();
    if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
      fail(QStringLiteral("%1: unknown member \"%2\"").arg(where.text(), key));
  }
}

QJsonValue required(const QJsonObject& object, const QString& key, const Where& where) {
  const QJsonValue value = object.value(key);
  // Undefined means absent. A member that is there with the value null passes, and is left to the
  // caller's type check.
  if (value.isUndefined()) fail(QStringLiteral("%1: missing \"%2\"").arg(where.text(), key));
  return value;
}

int integerMember(const QJsonObject& object, const QString& key, const Where& where) {
  const QJsonValue value = required(object, key, where);
  // A value that is not a number becomes NaN, which also differs from its own floor. 2.5 fails as
  // its floor is 2, while 3.0 passes; the 1e9 bound keeps the cast within int.
  const double number = value.toDouble(std::nan(""));
  if (!value.isDouble() || number != std::floor(number) || std::abs(number) > 1e9)
    fail(QStringLiteral("%1: \"%2\" must be an integer").arg(where.text(), key));
  return static_cast<int>(number);
}

QString formatOf(const QJsonObject& packet) {
  const QJsonValue format = packet.value(QStringLiteral("format"));
  if (!format.isString()) fail(QStringLiteral("packet: missing or non-text \"format\""));
  return format.toString();
}

// Runs before checkMembers in both decoders, so a packet of the other format is reported by its
// format and not by a member that is unknown here.
void checkHeader(const QJsonObject& packet, const QString& expectedFormat) {
  const QString format = formatOf(packet);
  if (format != expectedFormat)
    fail(QStringLiteral("packet: format \"%1\" where \"%2\" was expected")
             .arg(format, expectedFormat));
  const int version = integerMember(packet, QStringLiteral("version"), kPacket);
  if (version != kVersion)
    fail(QStringLiteral("packet: unsupported version %1 (this side reads %2)")
             .arg(version)
             .arg(kVersion));
}

FieldDef decodeField(const QJsonValue& value, qsizetype index) {
  const Where where(QLatin1StringView("field"), index);
  if (!value.isObject()) fail(where.text() + QStringLiteral(": object expected"));
  const QJsonObject object = value.toObject();
  checkMembers(object,
               {QLatin1StringView("name"), QLatin1StringView("kind"), QLatin1StringView("size"),
                QLatin1StringView("label")},
               where);
  FieldDef field;
  const QJsonValue name = required(object, QStringLiteral("name"), where);
  if (!name.isString()) fail(where.text() + QStringLiteral(": \"name\" must be text"));
  field.name = name.toString();
  // Refers to field.name, which must not be reassigned while named is in use.
  const Where named(QLatin1StringView("field"), field.name);
  const QJsonValue kind = required(object, QStringLiteral("kind"), named);
  // A kind that is not text reads as an empty string, which matches neither name and ends in the
  // error below.
  const QString kindText = kind.toString();
  if (kindText == QLatin1StringView("text")) {
    field.kind = FieldKind::Text;
    field.size = integerMember(object, QStringLiteral("size"), named);
  } else if (kindText == QLatin1StringView("float")) {
    field.kind = FieldKind::Float;
    // A float field may carry a size. It is kept, so that checkFields can refuse one that is not
    // 0.
    if (object.contains(QStringLiteral("size")))
      field.size = integerMember(object, QStringLiteral("size"), named);
  } else {
    fail(QStringLiteral("%1: unknown kind %2")
             .arg(named.text(), kind.isString() ? QStringLiteral("\"%1\"").arg(kindText)
                                                : QStringLiteral("(not text)")));
  }
  if (object.contains(QStringLiteral("label"))) {
    const QJsonValue label = object.value(QStringLiteral("label"));
    if (!label.isString()) fail(named.text() + QStringLiteral(": \"label\" must be text"));
    field.displayLabel = label.toString();
  }
  return field;
}

QList<FieldDef> decodeFields(const QJsonObject& packet) {
  const QJsonValue value = required(packet, QStringLiteral("fields"), kPacket);
  if (!value.isArray()) fail(QStringLiteral("packet: \"fields\" must be an array"));
  const QJsonArray array = value.toArray();
  if (array.size() > kMaxFields)
    fail(QStringLiteral("packet has %1 fields, more than the limit of %2")
             .arg(array.size())
             .arg(kMaxFields));
  QList<FieldDef> fields;
  fields.reserve(array.size());
  for (qsizetype i = 0; i < array.size(); ++i) fields.append(decodeField(array.at(i), i));
  // Name lengths, duplicates and sizes are checked here, once the list is whole, and before any
  // row relies on it.
  checkFields(fields);
  return fields;
}

Row decodeRow(const QList<FieldDef>& fields, const QJsonValue& value, qsizetype rowIndex) {
  if (!value.isArray()) fail(QStringLiteral("row %1: array expected").arg(rowIndex));
  const QJsonArray array = value.toArray();
  // Tested before the loop, because fields.at(i) below is indexed by the row's own length.
  if (array.size() != fields.size())
    fail(QStringLiteral("row %1 has %2 values for %3 fields")
             .arg(rowIndex)
             .arg(array.size())
             .arg(fields.size()));
  Row row;
  row.reserve(array.size());
  for (qsizetype i = 0; i < array.size(); ++i) {
    const QJsonValue cell = array.at(i);
    const FieldDef& field = fields.at(i);
    // Null comes before the kind tests, as either kind of field can hold it. An invalid QVariant
    // is what writeRow turns back into null.
    if (cell.isNull()) {
      row.append(QVariant());
    } else if (field.kind == FieldKind::Text && cell.isString()) {
      row.append(cell.toString());
    } else if (field.kind == FieldKind::Float && cell.isDouble()) {
      row.append(cell.toDouble());
    } else {
      fail(QStringLiteral("row %1, field \"%2\": %3 expected")
               .arg(rowIndex)
               .arg(field.name)
               .arg(field.kind == FieldKind::Text ? QStringLiteral("text or null")
                                                  : QStringLiteral("number or null")));
    }
  }
  // The loop has settled the types; this adds the limit on text length and the test for finite
  // numbers.
  checkRow(fields, row, rowIndex);
  return row;
}

QJsonArray arrayMember(const QJsonObject& packet, const QString& key) {
  const QJsonValue value = required(packet, key, kPacket);
  if (!value.isArray()) fail(QStringLiteral("packet: \"%1\" must be an array").arg(key));
  const QJsonArray array = value.toArray();
  // Counted before any element is decoded, so an oversized array is refused early.
  checkRowCount(array.size());
  return array;
}

Change decodeChange(const QList<FieldDef>& fields, const QJsonValue& value, qsizetype index) {
  const Where where(QLatin1StringView("change"), index);
  if (!value.isObject()) fail(where.text() + QStringLiteral(": object expected"));
  const QJsonObject object = value.toObject();
  checkMembers(
      object,
      {QLatin1StringView("kind"), QLatin1StringView("original"), QLatin1StringView("current")},
      where);
  const QString kindText = required(object, QStringLiteral("kind"), where).toString();
  Change change;
  // The kind decides which rows must be there: an insertion has only current, a deletion only
  // original, a modification both.
  bool needsOriginal = false;
  bool needsCurrent = false;
  if (kindText == QLatin1StringView("inserted")) {
    change.kind = ChangeKind::Inserted;
    needsCurrent = true;
  } else if (kindText == QLatin1StringView("modified")) {
    change.kind = ChangeKind::Modified;
    needsOriginal = needsCurrent = true;
  } else if (kindText == QLatin1StringView("deleted")) {
    change.kind = ChangeKind::Deleted;
    needsOriginal = true;
  } else {
    fail(where.text() + QStringLiteral(": unknown kind"));
  }
  // One comparison catches both errors: a modified change without original (false against true)
  // needs it, and an inserted one with it (true against false) cannot carry it.
  if (object.contains(QStringLiteral("original")) != needsOriginal)
    fail(QStringLiteral("%1: a %2 change %3 \"original\"")
             .arg(where.text(), kindText,
                  needsOriginal ? QStringLiteral("needs") : QStringLiteral("cannot carry")));
  if (object.contains(QStringLiteral("current")) != needsCurrent)
    fail(QStringLiteral("%1: a %2 change %3 \"current\"")
             .arg(where.text(), kindText,
                  needsCurrent ? QStringLiteral("needs") : QStringLiteral("cannot carry")));
  // A row that the kind does not use stays empty, which is also what checkChange asks of a log in
  // memory.
  if (needsOriginal)
    change.original = decodeRow(fields, object.value(QStringLiteral("original")), index);
  if (needsCurrent)
    change.current = decodeRow(fields, object.value(QStringLiteral("current")), index);
  return change;
}

// The in-memory counterpart of the presence tests in decodeChange. A surplus row is refused
// instead of being dropped when written; even a row of nulls counts as surplus, since only an
// empty row passes.
void checkChange(const QList<FieldDef>& fields, const Change& change, qsizetype index) {
  const bool hasOriginal = change.kind != ChangeKind::Inserted;
  const bool hasCurrent = change.kind != ChangeKind::Deleted;
  if (hasOriginal) checkRow(fields, change.original, index);
  if (hasCurrent) checkRow(fields, change.current, index);
  if (!hasOriginal && !change.original.isEmpty())
    fail(QStringLiteral("change %1: an inserted change cannot carry original values").arg(index));
  if (!hasCurrent && !change.current.isEmpty())
    fail(QStringLiteral("change %1: a deleted change cannot carry current values").arg(index));
}

}  // namespace

// Exact, case-sensitive match; -1 when no field has the name. checkFields allows a name only once,
// so in a checked set the first match is the only one.
int RecordSet::indexOf(const QString& fieldName) const {
  for (qsizetype i = 0; i < fields.size(); ++i)
    if (fields.at(i).name == fieldName) return static_cast<int>(i);
  return -1;
}

// The index fits both rows of a change, as original and current follow the same field list.
int ChangeLog::indexOf(const QString& fieldName) const {
  for (qsizetype i = 0; i < fields.size(); ++i)
    if (fields.at(i).name == fieldName) return static_cast<int>(i);
  return -1;
}

void writeRecordSet(json::Writer& out, const RecordSet& records) {
  // Everything is checked before the first byte is written, so a PacketError leaves the writer as
  // it was.
  checkFields(records.fields);
  checkRowCount(records.rows.size());
  for (qsizetype i = 0; i < records.rows.size(); ++i)
    checkRow(records.fields, records.rows.at(i), i);
  writeHeader(out, kRecordSetFormat, records.fields);
  out.key(QLatin1StringView("rows")).beginArray();
  for (const Row& row : records.rows) writeRow(out, records.fields, row);
  // Ends the rows, then the object that writeHeader opened.
  out.endArray().endObject();
}

QJsonObject encodeRecordSet(const RecordSet& records) {
  json::Writer out(1024);
  writeRecordSet(out, records);
  return toObject(out);
}

RecordSet decodeRecordSet(const QJsonObject& packet) {
  checkHeader(packet, kRecordSetFormat);
  checkMembers(packet,
               {QLatin1StringView("format"), QLatin1StringView("version"),
                QLatin1StringView("fields"), QLatin1StringView("rows")},
               kPacket);
  RecordSet records;
  // Must precede the rows, which are read against these fields.
  records.fields = decodeFields(packet);
  const QJsonArray rows = arrayMember(packet, QStringLiteral("rows"));
  records.rows.reserve(rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i)
    records.rows.append(decodeRow(records.fields, rows.at(i), i));
  return records;
}

// Members in the order of their names, as a change log has always travelled on the wire.
void writeChangeLog(json::Writer& out, const ChangeLog& log) {
  // As for a record set, all checks come before any output. writeHeader is not used here, since it
  // puts format first.
  checkFields(log.fields);
  checkRowCount(log.changes.size());
  for (qsizetype i = 0; i < log.changes.size(); ++i) checkChange(log.fields, log.changes.at(i), i);
  // QJsonObject also keeps its keys sorted, so this text has the same member order as the object
  // form.
  out.beginObject().key(QLatin1StringView("changes")).beginArray();
  for (const Change& change : log.changes) {
    out.beginObject();
    // A deletion has no current row and, below, an insertion no original, which matches what
    // decodeChange demands.
    if (change.kind != ChangeKind::Deleted) {
      out.key(QLatin1StringView("current"));
      writeRow(out, log.fields, change.current, Numbers::AsDocument);
    }
    out.key(QLatin1StringView("kind")).string(changeKindName(change.kind));
    if (change.kind != ChangeKind::Inserted) {
      out.key(QLatin1StringView("original"));
      writeRow(out, log.fields, change.original, Numbers::AsDocument);
    }
    out.endObject();
  }
  out.endArray().key(QLatin1StringView("fields")).beginArray();
  for (const FieldDef& field : log.fields) {
    out.beginObject().key(QLatin1StringView("kind")).string(kindName(field.kind));
    if (!field.displayLabel.isEmpty())
      out.key(QLatin1StringView("label")).string(field.displayLabel);
    out.key(QLatin1StringView("name")).string(field.name);
    if (field.kind == FieldKind::Text) out.key(QLatin1StringView("size")).integer(field.size);
    out.endObject();
  }
  out.endArray().key(QLatin1StringView("format")).string(kChangeLogFormat);
  out.key(QLatin1StringView("version")).integer(kVersion).endObject();
}

QJsonObject encodeChangeLog(const ChangeLog& log) {
  json::Writer out(1024);
  writeChangeLog(out, log);
  return toObject(out);
}

ChangeLog decodeChangeLog(const QJsonObject& packet) {
  checkHeader(packet, kChangeLogFormat);
  checkMembers(packet,
               {QLatin1StringView("format"), QLatin1StringView("version"),
                QLatin1StringView("fields"), QLatin1StringView("changes")},
               kPacket);
  ChangeLog log;
  log.fields = decodeFields(packet);
  const QJsonArray changes = arrayMember(packet, QStringLiteral("changes"));
  log.changes.reserve(changes.size());
  for (qsizetype i = 0; i < changes.size(); ++i)
    log.changes.append(decodeChange(log.fields, changes.at(i), i));
  return log;
}

// Looks at the format alone; the version and the other members are left to decodeChangeLog and
// decodeRecordSet.
bool isChangeLogPacket(const QJsonObject& packet) {
  const QString format = formatOf(packet);
  if (format == kChangeLogFormat) return true;
  if (format == kRecordSetFormat) return false;
  fail(QStringLiteral("packet: unknown format \"%1\"").arg(format));
}

}  // namespace wire
