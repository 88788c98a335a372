#include "wire/ServerResult.h"

#include "wire/JsonWriter.h"
#include "wire/Packet.h"

namespace wire {

namespace {

[[noreturn]] void fail(const QString& message) {
  throw PacketError(message.toStdString());
}

}  // namespace

JsonText writeServerResult(const ServerResult& result) {
  json::Writer out(result.ok ? 256 : result.message.size() + 32);
  out.beginObject().key(QLatin1StringView("ok")).boolean(result.ok);
  if (result.ok) {
    out.key(QLatin1StringView("packet")).value(result.packet);
  } else {
    if (result.message.isEmpty()) fail(QStringLiteral("server result: a refusal needs a message"));
    out.key(QLatin1StringView("message")).string(result.message);
  }
  out.endObject();
  return JsonText::fromEncoded(out.take());
}

JsonText writeServerResult(const RecordSet& records) {
  json::Writer out(1024);
  out.beginObject().key(QLatin1StringView("ok")).boolean(true).key(QLatin1StringView("packet"));
  writeRecordSet(out, records);
  out.endObject();
  return JsonText::fromEncoded(out.take());
}

QJsonObject encodeServerResult(const ServerResult& result) {
  return writeServerResult(result).toValue().toObject();
}

ServerResult decodeServerResult(const QJsonObject& object) {
  const QJsonValue ok = object.value(QStringLiteral("ok"));
  if (!ok.isBool()) fail(QStringLiteral("server result: missing or non-boolean \"ok\""));
  const QString other = ok.toBool() ? QStringLiteral("packet") : QStringLiteral("message");
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() != QLatin1String("ok") && it.key() != other)
      fail(QStringLiteral("server result: unexpected member \"%1\"").arg(it.key()));
  }
  const QJsonValue value = object.value(other);
  if (ok.toBool()) {
    if (!value.isObject()) fail(QStringLiteral("server result: \"packet\" must be an object"));
    return ServerResult::success(value.toObject());
  }
  if (!value.isString() || value.toString().isEmpty())
    fail(QStringLiteral("server result: a refusal needs a non-empty \"message\""));
  return ServerResult::refused(value.toString());
}

}  // namespace wire
