#pragma once
// JSON-RPC 2.0 frames as client and server exchange them: one JSON object per line, UTF-8,
// each line ended by "\n" (see docs/protocol.md). Decoding is strict and reports faults as
// RpcFault with the JSON-RPC error code that the reply must carry.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "RpcFault.h"
#include "WireExport.h"

namespace wire::rpc {

// The largest line (without its "\n") that either side accepts by default.
inline constexpr qsizetype kDefaultMaxFrameSize = 4 * 1024 * 1024;

// The method that opens a server object by name; the first call on every connection.
inline constexpr char kOpenMethod[] = "open";

struct WIRE_EXPORT Request {
  bool hasId = false;  // false for a notification, which gets no reply
  QJsonValue id;       // a string, a number or null (only when hasId)
  QString method;
  QJsonArray params;  // positional; an absent "params" reads as []
};

// A request that cannot be served as sent. `id` is the request's id when it could be read,
// null otherwise; the reply always carries it (even for what looked like a notification).
class WIRE_EXPORT InvalidRequest : public RpcFault {
 public:
  InvalidRequest(int code, const QString& message, QJsonValue id = QJsonValue::Null)
      : RpcFault(code, message), id_(std::move(id)) {}
  const QJsonValue& id() const { return id_; }

 private:
  QJsonValue id_;
};

struct WIRE_EXPORT Reply {
  QJsonValue id;  // null when the server could not read the request's id
  bool isError = false;
  QJsonValue result;  // when !isError
  int errorCode = 0;  // when isError
  QString errorMessage;
};

// One line, without its "\n". Throws InvalidRequest: kParseError for invalid UTF-8 or JSON,
// kInvalidRequest for JSON that is not a JSON-RPC 2.0 request (batches included).
WIRE_EXPORT Request decodeRequest(QByteArrayView line);
// Throws RpcFault (kParseError or kInvalidRequest) when the line is not a JSON-RPC 2.0 reply.
WIRE_EXPORT Reply decodeReply(QByteArrayView line);

// Each returns one complete line, "\n" included.
WIRE_EXPORT QByteArray encodeRequest(const QJsonValue& id, const QString& method,
                                     const QJsonArray& params);
WIRE_EXPORT QByteArray encodeResult(const QJsonValue& id, const QJsonValue& result);
WIRE_EXPORT QByteArray encodeError(const QJsonValue& id, int code, const QString& message);
WIRE_EXPORT QByteArray encodeReply(const Reply& reply);

// Cuts a byte stream into lines. Bytes go in as they arrive; complete lines come out without
// their "\n"; the partial rest stays for the next append. A line longer than the limit puts
// the framer into the overflowed state for good: the stream cannot be resynchronised, so
// nothing more comes out and nothing more is kept.
class WIRE_EXPORT LineFramer {
 public:
  explicit LineFramer(qsizetype maxLineSize = kDefaultMaxFrameSize);

  void append(QByteArrayView bytes);
  // The next complete line, or nothing when no complete line is buffered (or on overflow).
  std::optional<QByteArray> nextLine();
  bool overflowed() const { return overflowed_; }
  // Bytes buffered and not yet returned as a line.
  qsizetype bufferedSize() const { return buffer_.size() - start_; }
  qsizetype maxLineSize() const { return maxLineSize_; }

 private:
  void overflow();

  qsizetype maxLineSize_;
  QByteArray buffer_;
  qsizetype start_ = 0;  // where the next line begins in buffer_
  qsizetype scan_ = 0;   // bytes from start_ already known to hold no "\n"
  bool overflowed_ = false;
};

}  // namespace wire::rpc
