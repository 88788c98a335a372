#include "ServerResult.h"

#include "Packet.h"

namespace wire {

namespace {

[[noreturn]] void fail(const QString& message) {
  throw PacketError(message.toStdString());
}

}  // namespace

QJsonObject encodeServerResult(const ServerResult& result) {
  if (result.ok) return {{QStringLiteral("ok"), true}, {QStringLiteral("packet"), result.packet}};
  if (result.message.isEmpty()) fail(QStringLiteral("server result: a refusal needs a message"));
  return {{QStringLiteral("ok"), false}, {QStringLiteral("message"), result.message}};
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
