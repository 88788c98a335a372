#include "wire/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "wire/JsonWriter.h"

namespace wire {

JsonText JsonText::fromEncoded(QByteArray text) {
  JsonText json;
  json.text_ = std::move(text);
  return json;
}

QJsonValue JsonText::toValue() const {
  // The document parser takes only arrays and objects at the top: read the value as the one
  // element of an array.
  const QJsonDocument document = QJsonDocument::fromJson('[' + text_ + ']');
  return document.array().at(0);
}

QByteArray JsonText::encode(const QJsonValue& value) {
  json::Writer writer(64);
  writer.value(value);
  return writer.take();
}

}  // namespace wire
