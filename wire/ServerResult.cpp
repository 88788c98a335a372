/*
 * Converts the outcome of a remote call to JSON and back: a success carries a packet, a refusal
 * carries a message with an optional kind and conflict mark. Writing produces text directly, and
 * encodeServerResult() parses that same text, so the document form follows the rules of the text
 * form. Decoding is strict about which members may appear for each outcome. Broken rules raise
 * PacketError in both directions.
 */
#include "wire/ServerResult.h"

#include <QStringList>

#include "wire/JsonWriter.h"
#include "wire/Packet.h"

namespace wire {

namespace {

[[noreturn]] void fail(const QString& message) {
  throw PacketError(message.toStdString());
}

// Any kind other than Rule yields "conflict", so a caller must keep Unstated away from here.
QLatin1StringView kindName(RefusalKind kind) {
  return kind == RefusalKind::Rule ? QLatin1StringView("rule") : QLatin1StringView("conflict");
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
    // An unstated kind is left out, and the decoder reads the missing member as Unstated again.
    if (result.kind != RefusalKind::Unstated)
      out.key(QLatin1StringView("kind")).string(kindName(result.kind));
    if (result.kind == RefusalKind::Rule && result.conflictToo)
      out.key(QLatin1StringView("conflict")).boolean(true);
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
  // Order matters: the second name is the member that the outcome cannot do without, and it is
  // picked by position below. A success that also has a "message" fails the loop over the members.
  const QStringList members = ok.toBool()
                                  ? QStringList{QStringLiteral("ok"), QStringLiteral("packet")}
                                  : QStringList{QStringLiteral("ok"), QStringLiteral("message"),
                                                QStringLiteral("kind"), QStringLiteral("conflict")};
  const QString other = members.at(1);
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!members.contains(it.key()))
      fail(QStringLiteral("server result: unexpected member \"%1\"").arg(it.key()));
  }
  const QJsonValue value = object.value(other);
  if (ok.toBool()) {
    if (!value.isObject()) fail(QStringLiteral("server result: \"packet\" must be an object"));
    // Only the outer shape is checked here; the fields and rows inside are left to the packet
    // decoders.
    return ServerResult::success(value.toObject());
  }
  if (!value.isString() || value.toString().isEmpty())
    fail(QStringLiteral("server result: a refusal needs a non-empty \"message\""));
  RefusalKind kind = RefusalKind::Unstated;
  const QJsonValue kindValue = object.value(QStringLiteral("kind"));
  // A value that is not a string, such as 5, matches neither name and is not undefined, so it ends
  // in the failing branch.
  if (kindValue.toString() == kindName(RefusalKind::Rule))
    kind = RefusalKind::Rule;
  else if (kindValue.toString() == kindName(RefusalKind::Conflict))
    kind = RefusalKind::Conflict;
  else if (!kindValue.isUndefined())
    fail(QStringLiteral("server result: \"kind\" must be \"rule\" or \"conflict\""));
  const QJsonValue conflict = object.value(QStringLiteral("conflict"));
  if (!conflict.isUndefined() && !conflict.isBool())
    fail(QStringLiteral("server result: \"conflict\" must be a boolean"));
  // A "conflict" beside any kind but "rule" is accepted if boolean, but reads as false.
  return ServerResult::refused(value.toString(), kind,
                               kind == RefusalKind::Rule && conflict.toBool());
}

}  // namespace wire
