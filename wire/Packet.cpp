#include "Packet.h"

#include <QJsonArray>
#include <QSet>
#include <cmath>

namespace wire {

namespace {

const QString kRecordSetFormat = QStringLiteral("hox.recordset");
const QString kChangeLogFormat = QStringLiteral("hox.changelog");
constexpr int kVersion = 1;
constexpr int kMaxNameLength = 128;

[[noreturn]] void fail(const QString& message) {
  throw PacketError(message.toStdString());
}

QString kindName(FieldKind kind) {
  return kind == FieldKind::Text ? QStringLiteral("text") : QStringLiteral("float");
}

QString changeKindName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Inserted:
      return QStringLiteral("inserted");
    case ChangeKind::Modified:
      return QStringLiteral("modified");
    case ChangeKind::Deleted:
      return QStringLiteral("deleted");
  }
  return {};
}

// Characters, not UTF-16 units: a character outside the basic plane counts once.
qsizetype characterCount(const QString& text) {
  qsizetype count = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (!(text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()))
      ++count;
  }
  return count;
}

bool isNullValue(const QVariant& value) {
  return !value.isValid() || value.isNull();
}

bool isNumber(const QVariant& value) {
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
  QSet<QString> names;
  for (const FieldDef& field : fields) {
    if (field.name.isEmpty()) fail(QStringLiteral("field without a name"));
    if (field.name.size() > kMaxNameLength)
      fail(QStringLiteral("field name longer than %1 characters").arg(kMaxNameLength));
    if (names.contains(field.name)) fail(QStringLiteral("duplicate field \"%1\"").arg(field.name));
    names.insert(field.name);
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
      if (!std::isfinite(value.toDouble()))
        fail(QStringLiteral("row %1, field \"%2\": number is not finite")
                 .arg(rowIndex)
                 .arg(field.name));
    }
  }
}

void checkRowCount(qsizetype count) {
  if (count > kMaxRows)
    fail(QStringLiteral("packet has %1 rows, more than the limit of %2").arg(count).arg(kMaxRows));
}

// --- encoding ---

QJsonArray encodeFields(const QList<FieldDef>& fields) {
  QJsonArray array;
  for (const FieldDef& field : fields) {
    QJsonObject object{{QStringLiteral("name"), field.name},
                       {QStringLiteral("kind"), kindName(field.kind)}};
    if (field.kind == FieldKind::Text) object.insert(QStringLiteral("size"), field.size);
    if (!field.displayLabel.isEmpty()) object.insert(QStringLiteral("label"), field.displayLabel);
    array.append(object);
  }
  return array;
}

QJsonArray encodeRow(const QList<FieldDef>& fields, const Row& row) {
  QJsonArray array;
  for (qsizetype i = 0; i < row.size(); ++i) {
    const QVariant& value = row.at(i);
    if (isNullValue(value))
      array.append(QJsonValue::Null);
    else if (fields.at(i).kind == FieldKind::Text)
      array.append(value.toString());
    else
      array.append(value.toDouble());
  }
  return array;
}

QJsonObject header(const QString& format, const QList<FieldDef>& fields) {
  return {{QStringLiteral("format"), format},
          {QStringLiteral("version"), kVersion},
          {QStringLiteral("fields"), encodeFields(fields)}};
}

// --- decoding ---

void checkMembers(const QJsonObject& object, const QStringList& allowed, const QString& where) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!allowed.contains(it.key()))
      fail(QStringLiteral("%1: unknown member \"%2\"").arg(where, it.key()));
  }
}

QJsonValue required(const QJsonObject& object, const QString& key, const QString& where) {
  const QJsonValue value = object.value(key);
  if (value.isUndefined()) fail(QStringLiteral("%1: missing \"%2\"").arg(where, key));
  return value;
}

int integerMember(const QJsonObject& object, const QString& key, const QString& where) {
  const QJsonValue value = required(object, key, where);
  const double number = value.toDouble(std::nan(""));
  if (!value.isDouble() || number != std::floor(number) || std::abs(number) > 1e9)
    fail(QStringLiteral("%1: \"%2\" must be an integer").arg(where, key));
  return static_cast<int>(number);
}

QString formatOf(const QJsonObject& packet) {
  const QJsonValue format = packet.value(QStringLiteral("format"));
  if (!format.isString()) fail(QStringLiteral("packet: missing or non-text \"format\""));
  return format.toString();
}

void checkHeader(const QJsonObject& packet, const QString& expectedFormat) {
  const QString format = formatOf(packet);
  if (format != expectedFormat)
    fail(QStringLiteral("packet: format \"%1\" where \"%2\" was expected")
             .arg(format, expectedFormat));
  const int version = integerMember(packet, QStringLiteral("version"), QStringLiteral("packet"));
  if (version != kVersion)
    fail(QStringLiteral("packet: unsupported version %1 (this side reads %2)")
             .arg(version)
             .arg(kVersion));
}

FieldDef decodeField(const QJsonValue& value, qsizetype index) {
  const QString where = QStringLiteral("field %1").arg(index);
  if (!value.isObject()) fail(where + QStringLiteral(": object expected"));
  const QJsonObject object = value.toObject();
  checkMembers(object,
               {QStringLiteral("name"), QStringLiteral("kind"), QStringLiteral("size"),
                QStringLiteral("label")},
               where);
  FieldDef field;
  const QJsonValue name = required(object, QStringLiteral("name"), where);
  if (!name.isString()) fail(where + QStringLiteral(": \"name\" must be text"));
  field.name = name.toString();
  const QString named = QStringLiteral("field \"%1\"").arg(field.name);
  const QJsonValue kind = required(object, QStringLiteral("kind"), named);
  if (kind == QJsonValue(QStringLiteral("text"))) {
    field.kind = FieldKind::Text;
    field.size = integerMember(object, QStringLiteral("size"), named);
  } else if (kind == QJsonValue(QStringLiteral("float"))) {
    field.kind = FieldKind::Float;
    if (object.contains(QStringLiteral("size")))
      field.size = integerMember(object, QStringLiteral("size"), named);
  } else {
    fail(QStringLiteral("%1: unknown kind %2")
             .arg(named, kind.isString() ? QStringLiteral("\"%1\"").arg(kind.toString())
                                         : QStringLiteral("(not text)")));
  }
  if (object.contains(QStringLiteral("label"))) {
    const QJsonValue label = object.value(QStringLiteral("label"));
    if (!label.isString()) fail(named + QStringLiteral(": \"label\" must be text"));
    field.displayLabel = label.toString();
  }
  return field;
}

QList<FieldDef> decodeFields(const QJsonObject& packet) {
  const QJsonValue value = required(packet, QStringLiteral("fields"), QStringLiteral("packet"));
  if (!value.isArray()) fail(QStringLiteral("packet: \"fields\" must be an array"));
  const QJsonArray array = value.toArray();
  if (array.size() > kMaxFields)
    fail(QStringLiteral("packet has %1 fields, more than the limit of %2")
             .arg(array.size())
             .arg(kMaxFields));
  QList<FieldDef> fields;
  fields.reserve(array.size());
  for (qsizetype i = 0; i < array.size(); ++i) fields.append(decodeField(array.at(i), i));
  checkFields(fields);
  return fields;
}

Row decodeRow(const QList<FieldDef>& fields, const QJsonValue& value, qsizetype rowIndex) {
  if (!value.isArray()) fail(QStringLiteral("row %1: array expected").arg(rowIndex));
  const QJsonArray array = value.toArray();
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
  checkRow(fields, row, rowIndex);
  return row;
}

QJsonArray arrayMember(const QJsonObject& packet, const QString& key) {
  const QJsonValue value = required(packet, key, QStringLiteral("packet"));
  if (!value.isArray()) fail(QStringLiteral("packet: \"%1\" must be an array").arg(key));
  const QJsonArray array = value.toArray();
  checkRowCount(array.size());
  return array;
}

Change decodeChange(const QList<FieldDef>& fields, const QJsonValue& value, qsizetype index) {
  const QString where = QStringLiteral("change %1").arg(index);
  if (!value.isObject()) fail(where + QStringLiteral(": object expected"));
  const QJsonObject object = value.toObject();
  checkMembers(object,
               {QStringLiteral("kind"), QStringLiteral("original"), QStringLiteral("current")},
               where);
  const QJsonValue kind = required(object, QStringLiteral("kind"), where);
  Change change;
  bool needsOriginal = false;
  bool needsCurrent = false;
  if (kind == QJsonValue(QStringLiteral("inserted"))) {
    change.kind = ChangeKind::Inserted;
    needsCurrent = true;
  } else if (kind == QJsonValue(QStringLiteral("modified"))) {
    change.kind = ChangeKind::Modified;
    needsOriginal = needsCurrent = true;
  } else if (kind == QJsonValue(QStringLiteral("deleted"))) {
    change.kind = ChangeKind::Deleted;
    needsOriginal = true;
  } else {
    fail(where + QStringLiteral(": unknown kind"));
  }
  const QString kindText = kind.toString();
  if (object.contains(QStringLiteral("original")) != needsOriginal)
    fail(QStringLiteral("%1: a %2 change %3 \"original\"")
             .arg(where, kindText,
                  needsOriginal ? QStringLiteral("needs") : QStringLiteral("cannot carry")));
  if (object.contains(QStringLiteral("current")) != needsCurrent)
    fail(QStringLiteral("%1: a %2 change %3 \"current\"")
             .arg(where, kindText,
                  needsCurrent ? QStringLiteral("needs") : QStringLiteral("cannot carry")));
  if (needsOriginal)
    change.original = decodeRow(fields, object.value(QStringLiteral("original")), index);
  if (needsCurrent)
    change.current = decodeRow(fields, object.value(QStringLiteral("current")), index);
  return change;
}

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

int RecordSet::indexOf(const QString& fieldName) const {
  for (qsizetype i = 0; i < fields.size(); ++i)
    if (fields.at(i).name == fieldName) return static_cast<int>(i);
  return -1;
}

int ChangeLog::indexOf(const QString& fieldName) const {
  for (qsizetype i = 0; i < fields.size(); ++i)
    if (fields.at(i).name == fieldName) return static_cast<int>(i);
  return -1;
}

QJsonObject encodeRecordSet(const RecordSet& records) {
  checkFields(records.fields);
  checkRowCount(records.rows.size());
  QJsonArray rows;
  for (qsizetype i = 0; i < records.rows.size(); ++i) {
    checkRow(records.fields, records.rows.at(i), i);
    rows.append(encodeRow(records.fields, records.rows.at(i)));
  }
  QJsonObject packet = header(kRecordSetFormat, records.fields);
  packet.insert(QStringLiteral("rows"), rows);
  return packet;
}

RecordSet decodeRecordSet(const QJsonObject& packet) {
  checkHeader(packet, kRecordSetFormat);
  checkMembers(packet,
               {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("fields"),
                QStringLiteral("rows")},
               QStringLiteral("packet"));
  RecordSet records;
  records.fields = decodeFields(packet);
  const QJsonArray rows = arrayMember(packet, QStringLiteral("rows"));
  records.rows.reserve(rows.size());
  for (qsizetype i = 0; i < rows.size(); ++i)
    records.rows.append(decodeRow(records.fields, rows.at(i), i));
  return records;
}

QJsonObject encodeChangeLog(const ChangeLog& log) {
  checkFields(log.fields);
  checkRowCount(log.changes.size());
  QJsonArray changes;
  for (qsizetype i = 0; i < log.changes.size(); ++i) {
    const Change& change = log.changes.at(i);
    checkChange(log.fields, change, i);
    QJsonObject object{{QStringLiteral("kind"), changeKindName(change.kind)}};
    if (change.kind != ChangeKind::Inserted)
      object.insert(QStringLiteral("original"), encodeRow(log.fields, change.original));
    if (change.kind != ChangeKind::Deleted)
      object.insert(QStringLiteral("current"), encodeRow(log.fields, change.current));
    changes.append(object);
  }
  QJsonObject packet = header(kChangeLogFormat, log.fields);
  packet.insert(QStringLiteral("changes"), changes);
  return packet;
}

ChangeLog decodeChangeLog(const QJsonObject& packet) {
  checkHeader(packet, kChangeLogFormat);
  checkMembers(packet,
               {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("fields"),
                QStringLiteral("changes")},
               QStringLiteral("packet"));
  ChangeLog log;
  log.fields = decodeFields(packet);
  const QJsonArray changes = arrayMember(packet, QStringLiteral("changes"));
  log.changes.reserve(changes.size());
  for (qsizetype i = 0; i < changes.size(); ++i)
    log.changes.append(decodeChange(log.fields, changes.at(i), i));
  return log;
}

bool isChangeLogPacket(const QJsonObject& packet) {
  const QString format = formatOf(packet);
  if (format == kChangeLogFormat) return true;
  if (format == kRecordSetFormat) return false;
  fail(QStringLiteral("packet: unknown format \"%1\"").arg(format));
}

}  // namespace wire
