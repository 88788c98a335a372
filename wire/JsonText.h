#pragma once
// One JSON value held as compact UTF-8 text, ready to be copied into a frame. A server
// object answers with it so that its result is written once, straight from its own data,
// instead of being built as a document and serialised again.

#include <QByteArray>
#include <QJsonValue>
#include <concepts>
#include <utility>

#include "wire/WireExport.h"

namespace wire {

class WIRE_EXPORT JsonText {
 public:
  JsonText() : text_("null") {}
  // Anything a QJsonValue is made from (a QJsonObject, a QString, a number...), encoded.
  template <class T>
  requires std::constructible_from<QJsonValue, T> &&
      (!std::same_as<std::decay_t<T>, JsonText>)JsonText(T&& value)
      : text_(encode(QJsonValue(std::forward<T>(value)))) {}

  // Text that a json::Writer wrote: one complete, valid JSON value.
  static JsonText fromEncoded(QByteArray text);

  const QByteArray& bytes() const { return text_; }
  // The text itself, for a caller that writes around it where it lies.
  QByteArray take() && { return std::move(text_); }
  // The value read back (for callers and tests that want the document form).
  QJsonValue toValue() const;

  friend bool operator==(const JsonText&, const JsonText&) = default;

 private:
  static QByteArray encode(const QJsonValue& value);

  QByteArray text_;
};

}  // namespace wire
