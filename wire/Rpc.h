#pragma once
// JSON-RPC 2.0 frames as client and server exchange them: one JSON object per line, UTF-8,
// each line ended by "\n" (see docs/protocol.md). Decoding is strict and reports faults as
// RpcFault with the JSON-RPC error code that the reply must carry.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <concepts>
#include <optional>

#include "wire/JsonText.h"
#include "wire/RpcFault.h"
#include "wire/WireExport.h"

namespace wire::rpc {

// The largest line (without its "\n") that either side accepts by default.
inline constexpr qsizetype kDefaultMaxFrameSize = 4 * 1024 * 1024;

// The method that opens a server object by name; the first call on every connection.
inline constexpr char kOpenMethod[] = "open";
// The method that logs a connection in as a user of the server, before "open".
inline constexpr char kLoginMethod[] = "login";
// The method that replaces a user's password, given the current one; allowed before "login".
inline constexpr char kChangePasswordMethod[] = "ChangePassword";
// The method that tells the connection's user their rights on the companies.
inline constexpr char kRightsMethod[] = "GetDireitos";
// The method that asks whether the server can serve, answered before "open" and "login".
inline constexpr char kHealthMethod[] = "health";

// A request's id: a string, a number or null, held as the JSON text that the request wrote,
// so that the reply gives back the same bytes (a long number is not rounded to a double).
class WIRE_EXPORT Id {
 public:
  Id() : json_("null") {}
  // An id made here (a counter, a string): encoded as JSON.
  template <class T>
  requires std::constructible_from<QJsonValue, T> &&
      (!std::same_as<std::decay_t<T>, Id>)Id(T&& value)
      : json_(encode(QJsonValue(std::forward<T>(value)))) {}
  // The raw text of a string, number or null token that a parser accepted.
  static Id fromJson(QByteArrayView json);

  const QByteArray& json() const { return json_; }
  bool isNull() const { return json_ == "null"; }
  QJsonValue toValue() const;

  friend bool operator==(const Id&, const Id&) = default;

 private:
  static QByteArray encode(const QJsonValue& value);

  QByteArray json_;
};

struct WIRE_EXPORT Request {
  bool hasId = false;  // false for a notification, which gets no reply
  Id id;               // null unless hasId
  QString method;
  QJsonArray params;  // positional; an absent "params" reads as []
};

// A request that cannot be served as sent. `id` is the request's id when it could be read,
// null otherwise; the reply always carries it (even for what looked like a notification).
class WIRE_EXPORT InvalidRequest : public RpcFault {
 public:
  InvalidRequest(int code, const QString& message, Id id = {})
      : RpcFault(code, message), id_(std::move(id)) {}
  const Id& id() const { return id_; }

 private:
  Id id_;
};

// A reply as the client reads it.
struct WIRE_EXPORT Reply {
  Id id;  // null when the server could not read the request's id
  bool isError = false;
  QJsonValue result;  // when !isError
  int errorCode = 0;  // when isError
  QString errorMessage;
};

// A reply as the server writes it: the result comes already encoded.
struct WIRE_EXPORT Answer {
  Id id;
  bool isError = false;
  JsonText result;    // when !isError
  int errorCode = 0;  // when isError
  QString errorMessage;
};

// One line, without its "\n". Throws InvalidRequest: kParseError for invalid UTF-8 or JSON
// (a lone surrogate escape included), kInvalidRequest for JSON that is not a JSON-RPC 2.0
// request (batches included).
WIRE_EXPORT Request decodeRequest(QByteArrayView line);
// Throws RpcFault (kParseError or kInvalidRequest) when the line is not a JSON-RPC 2.0 reply.
WIRE_EXPORT Reply decodeReply(QByteArrayView line);

// Each returns one complete line, "\n" included.
WIRE_EXPORT QByteArray encodeRequest(const Id& id, const QString& method, const QJsonArray& params);
WIRE_EXPORT QByteArray encodeResult(const Id& id, const JsonText& result);
WIRE_EXPORT QByteArray encodeError(const Id& id, int code, const QString& message);
WIRE_EXPORT QByteArray encodeAnswer(const Answer& answer);
// The same line, written around the result's own text where it lies instead of a copy of it:
// a large result (a history page) is not copied into a second buffer.
WIRE_EXPORT QByteArray encodeAnswer(Answer&& answer);

// Cuts a byte stream into lines. Bytes go in as they arrive; complete lines come out without
// their "\n"; the partial rest stays for the next append. A "\r" before the "\n" is not
// counted against the limit (it stays on the line). A line longer than the limit puts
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
