// The scanner that reads what the JSON parser does not give (raw member texts, lone
// surrogates, raw control characters), over any text the parser accepts: it stays inside
// the text, and a member it finds is one valid JSON value.

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>

#include "FuzzTarget.h"
#include "wire/JsonScan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError) return 0;
  const wire::json::ScanResult scan = wire::json::scan(text, {QLatin1StringView("id")});
  HOX_FUZZ_CHECK(scan.members.size() == 1);
  const std::optional<QByteArrayView>& id = scan.members.front();
  if (!id || id->isEmpty() || !document.isObject() || scan.hasLoneSurrogate || scan.hasRawControl ||
      scan.hasInvalidEscape)
    return 0;
  HOX_FUZZ_CHECK(id->data() >= text.constData() &&
                 id->data() + id->size() <= text.constData() + text.size());
  const QJsonDocument wrapped =
      QJsonDocument::fromJson(QByteArray("[") + id->toByteArray() + QByteArray("]"));
  HOX_FUZZ_CHECK(wrapped.isArray() && wrapped.array().size() == 1);
  return 0;
}
