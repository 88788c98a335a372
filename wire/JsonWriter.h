#pragma once
// Writes compact JSON text straight into a byte buffer, without building a document first:
// replies and packets are written as they are walked. The caller keeps the nesting right;
// the writer places commas and colons and escapes strings.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QStringView>

#include "wire/WireExport.h"

namespace wire::json {

class WIRE_EXPORT Writer {
 public:
  explicit Writer(qsizetype reserve = 256);

  Writer& beginObject();
  Writer& endObject();
  Writer& beginArray();
  Writer& endArray();
  // The name of the next object member; names are ASCII and written as given.
  Writer& key(QLatin1StringView name);

  Writer& null();
  Writer& boolean(bool value);
  // Integral values within ±2^53 are written without a fraction; others in the shortest form
  // that reads back to the same double. NaN and infinities are written as null.
  Writer& number(double value);
  Writer& integer(qint64 value);
  Writer& string(QStringView text);
  Writer& string(QLatin1StringView text);
  // A string given as UTF-8 text (a database's own); invalid sequences become U+FFFD.
  Writer& stringUtf8(QByteArrayView utf8);
  // True when `text` is ASCII that a JSON string holds as it is, with nothing to escape.
  static bool isPlain(QByteArrayView text);
  // A string whose text isPlain, copied between its quotes without looking at it again.
  Writer& plainString(QByteArrayView text);
  // A value in the document model, for callers that hold one.
  Writer& value(const QJsonValue& value);
  // A value already encoded as valid JSON text, copied as it is.
  Writer& raw(QByteArrayView json);

  // JSON text that opens containers (written by another writer and kept), copied as it is;
  // the next value is the first of its container.
  Writer& opening(QByteArrayView json);
  // Cuts the text back to `size`, a size it had between two values of one container;
  // `afterValue` says whether a value came before that point in the container.
  void truncate(qsizetype size, bool afterValue);

  const QByteArray& bytes() const { return out_; }
  QByteArray take() { return std::move(out_); }

 private:
  void separate();
  void appendString(QStringView text);

  QByteArray out_;
  bool needsComma_ = false;
};

}  // namespace wire::json
