#include "Rpc.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <cmath>

namespace wire::rpc {

namespace {

const QString kVersionKey = QStringLiteral("jsonrpc");
const QString kVersion = QStringLiteral("2.0");

bool isValidUtf8(QByteArrayView bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)decoder.decode(bytes);
  return !decoder.hasError();
}

// Parses one line into a JSON object; kParseError for anything that is not JSON text.
QJsonValue parseLine(QByteArrayView line) {
  if (!isValidUtf8(line)) throw InvalidRequest(kParseError, QStringLiteral("invalid UTF-8"));
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError)
    throw InvalidRequest(
        kParseError,
        QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
  if (document.isArray()) return document.array();
  return document.object();
}

bool isValidId(const QJsonValue& id) {
  return id.isString() || id.isDouble() || id.isNull();
}

QByteArray line(const QJsonObject& object) {
  QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
  bytes.append('\n');
  return bytes;
}

}  // namespace

Request decodeRequest(QByteArrayView text) {
  const QJsonValue value = parseLine(text);
  if (value.isArray())
    throw InvalidRequest(kInvalidRequest, QStringLiteral("batch requests are not supported"));
  const QJsonObject object = value.toObject();

  Request request;
  const QJsonValue id = object.value(QStringLiteral("id"));
  request.hasId = !id.isUndefined();
  if (request.hasId && !isValidId(id))
    throw InvalidRequest(kInvalidRequest,
                         QStringLiteral("\"id\" must be a string, a number or null"));
  request.id = request.hasId ? id : QJsonValue(QJsonValue::Null);

  if (object.value(kVersionKey) != QJsonValue(kVersion))
    throw InvalidRequest(kInvalidRequest, QStringLiteral("\"jsonrpc\" must be \"2.0\""),
                         request.id);
  const QJsonValue method = object.value(QStringLiteral("method"));
  if (!method.isString() || method.toString().isEmpty())
    throw InvalidRequest(kInvalidRequest, QStringLiteral("\"method\" must be a non-empty string"),
                         request.id);
  request.method = method.toString();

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
  const QJsonValue value = parseLine(text);
  if (!value.isObject()) throw RpcFault(kInvalidRequest, QStringLiteral("reply is not an object"));
  const QJsonObject object = value.toObject();
  if (object.value(kVersionKey) != QJsonValue(kVersion))
    throw RpcFault(kInvalidRequest, QStringLiteral("reply: \"jsonrpc\" must be \"2.0\""));
  Reply reply;
  reply.id = object.value(QStringLiteral("id"));
  if (reply.id.isUndefined() || !isValidId(reply.id))
    throw RpcFault(kInvalidRequest, QStringLiteral("reply: missing or invalid \"id\""));
  const bool hasResult = object.contains(QStringLiteral("result"));
  const bool hasError = object.contains(QStringLiteral("error"));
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

QByteArray encodeRequest(const QJsonValue& id, const QString& method, const QJsonArray& params) {
  return line({{kVersionKey, kVersion},
               {QStringLiteral("id"), id},
               {QStringLiteral("method"), method},
               {QStringLiteral("params"), params}});
}

QByteArray encodeResult(const QJsonValue& id, const QJsonValue& result) {
  return line({{kVersionKey, kVersion},
               {QStringLiteral("id"), id},
               {QStringLiteral("result"), result.isUndefined() ? QJsonValue() : result}});
}

QByteArray encodeError(const QJsonValue& id, int code, const QString& message) {
  return line({{kVersionKey, kVersion},
               {QStringLiteral("id"), id},
               {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code},
                                                     {QStringLiteral("message"), message}}}});
}

QByteArray encodeReply(const Reply& reply) {
  return reply.isError ? encodeError(reply.id, reply.errorCode, reply.errorMessage)
                       : encodeResult(reply.id, reply.result);
}

LineFramer::LineFramer(qsizetype maxLineSize) : maxLineSize_(maxLineSize) {}

void LineFramer::append(QByteArrayView bytes) {
  if (overflowed_) return;
  // Drop what has been consumed before growing, so that the buffer holds at most one line in
  // progress plus what the last append brought.
  if (start_ > 0) {
    buffer_.remove(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<QByteArray> LineFramer::nextLine() {
  if (overflowed_) return std::nullopt;
  const qsizetype newline = buffer_.indexOf('\n', start_ + scan_);
  if (newline < 0) {
    scan_ = buffer_.size() - start_;
    if (scan_ > maxLineSize_) overflow();
    return std::nullopt;
  }
  const qsizetype length = newline - start_;
  if (length > maxLineSize_) {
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
  buffer_.squeeze();
  start_ = scan_ = 0;
}

}  // namespace wire::rpc
