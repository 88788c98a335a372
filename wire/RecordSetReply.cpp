#include "wire/RecordSetReply.h"

#include <cmath>

#include "wire/ServerResult.h"

namespace wire {

namespace {
// What an empty record set's result ends with after its opening: the rows, the packet, the
// result.
constexpr QByteArrayView kClosing = "]}}";
}  // namespace

RecordSetReplyKind::RecordSetReplyKind(QList<FieldDef> fields) : fields_(std::move(fields)) {
  RecordSet empty;
  empty.fields = fields_;
  const QByteArray whole = writeServerResult(empty).bytes();
  // What remains ends just inside the opened rows array, where a reply's first row goes.
  opening_ = whole.first(whole.size() - kClosing.size());
}

RecordSetReply::RecordSetReply(const RecordSetReplyKind& kind, qsizetype reserve)
    : kind_(kind), out_(reserve) {
  out_.opening(kind_.opening());
}

void RecordSetReply::fail(const QString& problem) const {
  // The count covers finished rows only, so a fault in the first row is reported as "row 0".
  throw PacketError(QStringLiteral("row %1%2").arg(rows_).arg(problem).toStdString());
}

const FieldDef& RecordSetReply::nextField() {
  if (column_ >= kind_.fields().size())
    fail(QStringLiteral(" has more values than %1 fields").arg(kind_.fields().size()));
  return kind_.fields().at(column_++);
}

const FieldDef& RecordSetReply::nextField(FieldKind kind) {
  const FieldDef& field = nextField();
  if (field.kind != kind)
    fail(QStringLiteral(", field \"%1\": %2 expected")
             .arg(field.name, field.kind == FieldKind::Text ? QStringLiteral("text")
                                                            : QStringLiteral("number")));
  return field;
}

void RecordSetReply::beginRow() {
  if (rows_ >= kMaxRows) fail(QStringLiteral(": a packet holds at most %1 rows").arg(kMaxRows));
  column_ = 0;
  out_.beginArray();
}

void RecordSetReply::null() {
  nextField();
  out_.null();
}

void RecordSetReply::number(double value) {
  const FieldDef& field = nextField(FieldKind::Float);
  if (!std::isfinite(value))
    fail(QStringLiteral(", field \"%1\": number is not finite").arg(field.name));
  out_.number(value);
}

void RecordSetReply::text(QByteArrayView utf8) {
  const FieldDef& field = nextField(FieldKind::Text);
  // Plain ASCII, the usual value, is looked at once: a byte is a character and is copied as
  // it is. Otherwise characters are the bytes that begin a UTF-8 sequence.
  const bool plain = json::Writer::isPlain(utf8);
  qsizetype characters = utf8.size();
  if (!plain) {
    characters = 0;
    for (const char byte : utf8) characters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }
  if (characters > field.size)
    fail(QStringLiteral(", field \"%1\": text of %2 characters exceeds size %3")
             .arg(field.name)
             .arg(characters)
             .arg(field.size));
  if (plain)
    out_.plainString(utf8);
  else
    out_.stringUtf8(utf8);
}

void RecordSetReply::endRow() {
  if (column_ != kind_.fields().size())
    fail(QStringLiteral(" has %1 values for %2 fields").arg(column_).arg(kind_.fields().size()));
  out_.endArray();
  ++rows_;
}

void RecordSetReply::cutBack(const Mark& mark) {
  // With no row left before the cut, the next row must come without a leading comma, hence the
  // flag.
  out_.truncate(mark.bytes, mark.rows > 0);
  rows_ = mark.rows;
}

JsonText RecordSetReply::finish() {
  out_.endArray().endObject().endObject();
  return JsonText::fromEncoded(out_.take());
}

}  // namespace wire
