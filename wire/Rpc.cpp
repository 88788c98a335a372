#include "wire/Rpc.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstring>

#include "wire/JsonScan.h"
#include "wire/JsonWriter.h"

namespace wire::rpc {

namespace {

const QString kVersionKey = QStringLiteral("jsonrpc");
const QString kVersion = QStringLiteral("2.0");

// One line read as JSON: the document and, from the same text, the raw id as it was sent.
struct ParsedLine {
  QJsonValue value;  // an object or an array
  // This is a view and owns nothing, so idOf() has to copy it into an Id while the bytes of the
  // line still exist.
  std::optional<QByteArrayView> rawId;
};

// Parses one line; kParseError for anything that is not JSON text in UTF-8. The document
// parser's pass, then one pass of the scan for what it lets through.
ParsedLine parseLine(QByteArrayView line) {
  QJsonParseError error;
  // The bytes are read where they are; the document keeps copies of its strings.
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()), &error);
  if (error.error != QJsonParseError::NoError)
    throw InvalidRequest(
        kParseError,
        QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
  const json::ScanResult scan = json::scan(line, {QLatin1StringView("id")});
  if (scan.hasInvalidUtf8) throw InvalidRequest(kParseError, QStringLiteral("invalid UTF-8"));
  // The document parser would turn it into U+FFFD and so change what was sent.
  if (scan.hasLoneSurrogate)
    throw InvalidRequest(kParseError, QStringLiteral("invalid JSON: lone surrogate escape"));
  // Copied as sent into a reply, such an id would make the reply invalid JSON too.
  if (scan.hasRawControl)
    throw InvalidRequest(kParseError,
                         QStringLiteral("invalid JSON: a control character in a string"));
  if (scan.hasInvalidEscape)
    throw InvalidRequest(kParseError, QStringLiteral("invalid JSON: an invalid escape in a string"));
  ParsedLine parsed;
  parsed.value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
  parsed.rawId = scan.members.at(0);
  return parsed;
}

// A boolean, an array, an object and an undefined value (no such member) are all turned down.
bool isValidId(const QJsonValue& id) {
  return id.isString() || id.isDouble() || id.isNull();
}

// The id as sent; `id` is its document form, already checked. Should the scan have found
// another member than the parser did (a name written with escapes), the document form holds.
Id idOf(const QJsonValue& id, const std::optional<QByteArrayView>& raw) {
  if (raw && !raw->isEmpty()) {
    const char first = raw->front();
    const bool sameKind = id.isString() ? first == '"'
                          : id.isNull() ? first == 'n'
                                        : first == '-' || (first >= '0' && first <= '9');
    // The first character gives the kind of the token: a quote for "7", n for null, a minus or a
    // digit for -7. If the scan found 7 where the parser holds a string, the kinds differ and the
    // id is encoded anew from the parsed value.
    if (sameKind) return Id::fromJson(*raw);
  }
  return Id(id);
}

QByteArray finish(json::Writer& writer) {
  writer.endObject();
  QByteArray bytes = writer.take();
  bytes.append('\n');
  return bytes;
}

// Leaves the object open after the id, so the caller must add its own members and then call
// finish(). The id goes in raw because an Id already holds JSON text; writing it as a string would
// quote it a second time.
json::Writer& envelope(json::Writer& writer, const Id& id) {
  return writer.beginObject()
      .key(QLatin1StringView("jsonrpc"))
      .string(QLatin1StringView("2.0"))
      .key(QLatin1StringView("id"))
      .raw(id.json());
}

}  // namespace

Id Id::fromJson(QByteArrayView json) {
  Id id;
  id.json_ = json.toByteArray();
  return id;
}

QJsonValue Id::toValue() const {
  return JsonText::fromEncoded(json_).toValue();
}

QByteArray Id::encode(const QJsonValue& value) {
  json::Writer writer(32);
  // A value that cannot be an id, such as true or an array, becomes null here and raises no error.
  writer.value(isValidId(value) ? value : QJsonValue(QJsonValue::Null));
  return writer.take();
}

Request decodeRequest(QByteArrayView text) {
  const ParsedLine parsed = parseLine(text);
  const QJsonValue& value = parsed.value;
  if (value.isArray())
    throw InvalidRequest(kInvalidRequest, QStringLiteral("batch requests are not supported"));
  const QJsonObject object = value.toObject();

  Request request;
  // The id is read before the other members so that each later refusal can carry it. A batch or an
  // id of the wrong type is refused before that point, and its exception holds the null id.
  const QJsonValue id = object.value(QStringLiteral("id"));
  request.hasId = !id.isUndefined();
  if (request.hasId && !isValidId(id))
    throw InvalidRequest(kInvalidRequest,
                         QStringLiteral("\"id\" must be a string, a number or null"));
  if (request.hasId) request.id = idOf(id, parsed.rawId);

  // Values are compared together with their type, so the number 2.0 does not pass for the string
  // "2.0".
  if (object.value(kVersionKey) != QJsonValue(kVersion))
    throw InvalidRequest(kInvalidRequest, QStringLiteral("\"jsonrpc\" must be \"2.0\""),
                         request.id);
  const QJsonValue method = object.value(QStringLiteral("method"));
  if (!method.isString() || method.toString().isEmpty())
    throw InvalidRequest(kInvalidRequest, QStringLiteral("\"method\" must be a non-empty string"),
                         request.id);
  request.method = method.toString();

  // Only an absent "params" leaves the list empty; an explicit null reaches the last branch and is
  // refused. An object gets kInvalidParams and not kInvalidRequest, since JSON-RPC allows named
  // parameters and just this decoder does not take them.
  const QJsonValue params = object.value(QStringLiteral("params"));
  if (params.isArray())
    request.params = params.toArray();
  else if (params.isObject())
    throw InvalidRequest(kInvalidParams, QStringLiteral("named parameters are not supported"),
                         request.id);
  else if (!params.isUndefined())
    throw InvalidRequest(kInvalidRequest, QStringLiteral("\"params\" must be an array"),
                         request.id);
  return request;
}

Reply decodeReply(QByteArrayView text) {
  const ParsedLine parsed = parseLine(text);
  const QJsonValue& value = parsed.value;
  if (!value.isObject()) throw RpcFault(kInvalidRequest, QStringLiteral("reply is not an object"));
  const QJsonObject object = value.toObject();
  if (object.value(kVersionKey) != QJsonValue(kVersion))
    throw RpcFault(kInvalidRequest, QStringLiteral("reply: \"jsonrpc\" must be \"2.0\""));
  Reply reply;
  const QJsonValue id = object.value(QStringLiteral("id"));
  if (id.isUndefined() || !isValidId(id))
    throw RpcFault(kInvalidRequest, QStringLiteral("reply: missing or invalid \"id\""));
  reply.id = idOf(id, parsed.rawId);
  const bool hasResult = object.contains(QStringLiteral("result"));
  const bool hasError = object.contains(QStringLiteral("error"));
  // Equal flags mean both members or neither. Presence is what counts, so "result": null is a
  // valid successful reply.
  if (hasResult == hasError)
    throw RpcFault(kInvalidRequest,
                   QStringLiteral("reply: needs exactly one of \"result\" and \"error\""));
  if (hasResult) {
    reply.result = object.value(QStringLiteral("result"));
    return reply;
  }
  const QJsonValue error = object.value(QStringLiteral("error"));
  const QJsonValue code = error.toObject().value(QStringLiteral("code"));
  const QJsonValue message = error.toObject().value(QStringLiteral("message"));
  // The integer test relies on the NaN default: NaN differs from its own floor, as 1.5 does from
  // 1. The bound on the magnitude keeps the cast to int in range; it also refuses -2147483648,
  // although an int could hold it.
  const double number = code.toDouble(std::nan(""));
  if (!error.isObject() || !code.isDouble() || number != std::floor(number) ||
      std::abs(number) > 2147483647.0 || !message.isString())
    throw RpcFault(kInvalidRequest,
                   QStringLiteral("reply: \"error\" needs an integer code and a message"));
  reply.isError = true;
  reply.errorCode = static_cast<int>(number);
  reply.errorMessage = message.toString();
  return reply;
}

QByteArray encodeRequest(const Id& id, const QString& method, const QJsonArray& params) {
  json::Writer writer(128);
  envelope(writer, id).key(QLatin1StringView("method")).string(method);
  writer.key(QLatin1StringView("params")).value(params);
  return finish(writer);
}

QByteArray encodeResult(const Id& id, const JsonText& result) {
  json::Writer writer(result.bytes().size() + 48);
  envelope(writer, id).key(QLatin1StringView("result")).raw(result.bytes());
  return finish(writer);
}

QByteArray encodeError(const Id& id, int code, const QString& message) {
  json::Writer writer(message.size() + 96);
  envelope(writer, id).key(QLatin1StringView("error")).beginObject();
  writer.key(QLatin1StringView("code")).integer(code);
  writer.key(QLatin1StringView("message")).string(message).endObject();
  return finish(writer);
}

QByteArray encodeAnswer(const Answer& answer) {
  return answer.isError ? encodeError(answer.id, answer.errorCode, answer.errorMessage)
                        : encodeResult(answer.id, answer.result);
}

QByteArray encodeAnswer(Answer&& answer) {
  if (answer.isError) return encodeError(answer.id, answer.errorCode, answer.errorMessage);
  json::Writer head(64);
  envelope(head, answer.id).key(QLatin1StringView("result"));
  constexpr QByteArrayView kEnd = "}\n";
  QByteArray line = std::move(answer.result).take();
  const qsizetype resultSize = line.size();
  // Within the capacity the result was written with, growing moves no buffer.
  line.resize(head.bytes().size() + resultSize + kEnd.size());
  char* data = line.data();
  std::memmove(data + head.bytes().size(), data, size_t(resultSize));
  std::memcpy(data, head.bytes().constData(), size_t(head.bytes().size()));
  std::memcpy(data + head.bytes().size() + resultSize, kEnd.data(), size_t(kEnd.size()));
  return line;
}

LineFramer::LineFramer(qsizetype maxLineSize) : maxLineSize_(maxLineSize) {}

void LineFramer::append(QByteArrayView bytes) {
  if (overflowed_) return;
  // Drop what has been consumed before growing, so that the buffer holds at most one line in
  // progress plus what the last append brought.
  if (start_ > 0) {
    // scan_ counts from start_ and not from the front of the buffer, so it stays right when the
    // consumed bytes go.
    buffer_.remove(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

// The limit is applied here and not in append(), so after each append call this until it returns
// nothing. Complete lines ahead of an overlong one still come out first.
std::optional<QByteArray> LineFramer::nextLine() {
  if (overflowed_) return std::nullopt;
  // Starts after the bytes already searched, so a long line that arrives in many pieces is not
  // searched from its beginning each time.
  const qsizetype newline = buffer_.indexOf('\n', start_ + scan_);
  if (newline < 0) {
    scan_ = buffer_.size() - start_;
    // A "\r" just past the limit may still be the end of the line, with its "\n" to come.
    const bool endsAtCarriageReturn = scan_ == maxLineSize_ + 1 && buffer_.endsWith('\r');
    if (scan_ > maxLineSize_ && !endsAtCarriageReturn) overflow();
    return std::nullopt;
  }
  const qsizetype length = newline - start_;
  const bool hasCarriageReturn = length > 0 && buffer_.at(newline - 1) == '\r';
  if (length - (hasCarriageReturn ? 1 : 0) > maxLineSize_) {
    overflow();
    return std::nullopt;
  }
  QByteArray result = buffer_.mid(start_, length);
  start_ = newline + 1;
  scan_ = 0;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return result;
}

void LineFramer::overflow() {
  overflowed_ = true;
  buffer_.clear();
  // Gives the memory back too, as the framer takes no more bytes once it has overflowed.
  buffer_.squeeze();
  start_ = scan_ = 0;
}

}  // namespace wire::rpc
