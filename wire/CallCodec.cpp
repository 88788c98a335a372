/*
 * Converts calls to JSON-RPC lines and reply lines to CallReply values. Arguments are encoded on
 * their own by writeArguments, and encodeCall wraps the finished text with an id and a method, so
 * the same arguments can be sent again under a new id. In the other direction decodeCallReply
 * checks the envelope before it converts the result, and answers() matches the reply to a request.
 * Encoding fails with UnsupportedArgument, decoding with RpcFault.
 */
#include "wire/CallCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <cmath>

#include "wire/JsonScan.h"
#include "wire/JsonWriter.h"
#include "wire/RpcFault.h"

namespace wire::rpc {

namespace {

// Lists recurse, so an unsupported item at any depth throws and abandons the whole text. A typed
// null, such as a null int variant, is written as null and not as 0.
void writeArgument(json::Writer& out, const QVariant& value) {
  if (!value.isValid() || value.isNull()) {
    out.null();
    return;
  }
  switch (value.typeId()) {
    case QMetaType::QString:
      out.string(*static_cast<const QString*>(value.constData()));
      return;
    case QMetaType::Bool:
      out.boolean(value.toBool());
      return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
      // As a JSON number holds it: a double, integers within its range digit for digit.
      if (std::isfinite(value.toDouble())) {
        // Beyond 2^53 a double cannot tell neighbouring integers apart: 9007199254740993 is
        // written as 9007199254740992.
        out.value(QJsonValue(value.toDouble()));
        return;
      }
      // JSON has no NaN or infinity, so these end in the throw below.
      break;
    case QMetaType::QVariantList:
      out.beginArray();
      for (const QVariant& item : *static_cast<const QVariantList*>(value.constData()))
        writeArgument(out, item);
      out.endArray();
      return;
    case QMetaType::QStringList:
      out.beginArray();
      for (const QString& item : *static_cast<const QStringList*>(value.constData()))
        out.string(item);
      out.endArray();
      return;
    case QMetaType::QJsonObject:
      out.value(value.toJsonObject());
      return;
    case QMetaType::QJsonArray:
      out.value(value.toJsonArray());
      return;
    case QMetaType::QJsonValue:
      out.value(value.toJsonValue());
      return;
    default:
      // JsonText gets its type id at run time and so cannot be a case label. Its bytes are JSON
      // already and go in without quoting.
      if (value.metaType() == QMetaType::fromType<JsonText>()) {
        out.raw(static_cast<const JsonText*>(value.constData())->bytes());
        return;
      }
      break;
  }
  throw UnsupportedArgument(QString::fromLatin1(value.typeName()));
}

// Every number becomes a double, whole ones included. Arrays are converted item by item, but an
// object stays a QJsonObject with its members unconverted. Null gives an invalid QVariant.
QVariant toVariant(const QJsonValue& value) {
  switch (value.type()) {
    case QJsonValue::Bool:
      return value.toBool();
    case QJsonValue::Double:
      return value.toDouble();
    case QJsonValue::String:
      return value.toString();
    case QJsonValue::Array: {
      const QJsonArray array = value.toArray();
      QVariantList list;
      list.reserve(array.size());
      for (const QJsonValue& item : array) list.append(toVariant(item));
      return list;
    }
    case QJsonValue::Object:
      return QVariant(value.toObject());
    case QJsonValue::Null:
    case QJsonValue::Undefined:
      break;
  }
  return {};
}

[[noreturn]] void invalid(const char* what) {
  throw RpcFault(kInvalidRequest, QString::fromLatin1(what));
}

}  // namespace

UnsupportedArgument::UnsupportedArgument(const QString& typeName)
    : std::runtime_error("unsupported argument type " + typeName.toStdString()),
      typeName_(typeName) {}

// An empty list gives "[]".
JsonText writeArguments(const QVariantList& args) {
  json::Writer out(64);
  out.beginArray();
  for (const QVariant& arg : args) writeArgument(out, arg);
  out.endArray();
  return JsonText::fromEncoded(out.take());
}

QByteArray encodeCall(qint64 id, const QString& method, const JsonText& arguments) {
  json::Writer out(arguments.bytes().size() + method.size() + 64);
  out.beginObject()
      .key(QLatin1StringView("jsonrpc"))
      .string(QLatin1StringView("2.0"))
      .key(QLatin1StringView("id"))
      .integer(id)
      .key(QLatin1StringView("method"))
      .string(method)
      .key(QLatin1StringView("params"))
      .raw(arguments.bytes())
      .endObject();
  QByteArray line = out.take();
  line.append('\n');
  return line;
}

// Ids are compared as doubles, the form in which JSON numbers arrive. For request 7, an id of 7
// matches and "7" does not. An error with a null id matches any request, since a server that could
// not read the id answers so; a result with a null id matches none.
bool CallReply::answers(qint64 requestId) const {
  if (id.isDouble()) return id.toDouble() == static_cast<double>(requestId);
  return isError && id.isNull();
}

// Throws kParseError for text that is not valid JSON and kInvalidRequest for JSON of the wrong
// shape. A well-formed error reply is returned with isError set, not thrown.
CallReply decodeCallReply(QByteArrayView line) {
  // The document parser refuses text that is not UTF-8; an escaped lone surrogate it would
  // turn into U+FFFD, so a line with escapes is looked at for one.
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError)
    throw RpcFault(
        kParseError,
        QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
  if (line.contains(QByteArrayView("\\u")) && json::scan(line, {}).hasLoneSurrogate)
    throw RpcFault(kParseError, QStringLiteral("invalid JSON: lone surrogate escape"));
  if (!document.isObject()) invalid("reply is not an object");
  const QJsonObject object = document.object();
  if (object.value(QLatin1StringView("jsonrpc")) != QJsonValue(QLatin1StringView("2.0")))
    invalid("reply: \"jsonrpc\" must be \"2.0\"");

  CallReply reply;
  reply.id = object.value(QLatin1StringView("id"));
  // A missing id reads as Undefined and fails all three tests, while an explicit null passes.
  if (!reply.id.isString() && !reply.id.isDouble() && !reply.id.isNull())
    invalid("reply: missing or invalid \"id\"");
  const auto result = object.constFind(QLatin1StringView("result"));
  const auto fault = object.constFind(QLatin1StringView("error"));
  // Equal answers mean both members are there or both are missing. Presence is tested, not value,
  // so "result": null is a valid result.
  if ((result == object.constEnd()) == (fault == object.constEnd()))
    invalid("reply: needs exactly one of \"result\" and \"error\"");
  if (result != object.constEnd()) {
    reply.result = toVariant(result.value());
    return reply;
  }
  // A value that is not an object gives an empty one here, so the lookups below find nothing and
  // the combined check refuses it.
  const QJsonObject details = fault.value().toObject();
  const QJsonValue code = details.value(QLatin1StringView("code"));
  const QJsonValue message = details.value(QLatin1StringView("message"));
  const double number = code.toDouble(std::nan(""));
  // -32601 passes; 1.5 differs from its floor, and 3000000000 is out of range. The range check
  // must come before the cast to int, which is undefined for a value that does not fit.
  if (!fault.value().isObject() || !code.isDouble() || number != std::floor(number) ||
      std::abs(number) > 2147483647.0 || !message.isString())
    invalid("reply: \"error\" needs an integer code and a message");
  reply.isError = true;
  reply.errorCode = static_cast<int>(number);
  reply.errorMessage = message.toString();
  return reply;
}

}  // namespace wire::rpc
