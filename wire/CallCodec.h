#pragma once
// The client's codec of remote calls: positional arguments written from QVariant straight into
// JSON text, the request line made from them, and a reply line read in one parse into the
// value that the caller gets. No socket here: lines in, lines out.

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <stdexcept>

#include "wire/JsonText.h"
#include "wire/WireExport.h"

namespace wire::rpc {

// An argument with no JSON form (a byte array, a date...).
class WIRE_EXPORT UnsupportedArgument : public std::runtime_error {
 public:
  explicit UnsupportedArgument(const QString& typeName);
  const QString& typeName() const { return typeName_; }

 private:
  QString typeName_;
};

// The params array of a call as JSON text, written once however often the call is sent.
// Arguments may be QString, numbers, bool, null (a null or invalid QVariant), QVariantList,
// QStringList, the Qt JSON types, and JsonText: a data packet already written, copied as it
// is. Throws UnsupportedArgument.
WIRE_EXPORT JsonText writeArguments(const QVariantList& args);

// One request line, "\n" included.
WIRE_EXPORT QByteArray encodeCall(qint64 id, const QString& method, const JsonText& arguments);

// A reply as the client takes it.
struct WIRE_EXPORT CallReply {
  QJsonValue id;  // null when the server could not read the request's id
  bool isError = false;
  // When !isError: numbers as double, text as QString, arrays as QVariantList, objects as
  // QJsonObject, null as an invalid QVariant.
  QVariant result;
  int errorCode = 0;  // when isError
  QString errorMessage;

  // True when this is the reply to request `requestId`: it carries that id, or it is an error
  // for a request whose id the server could not read.
  bool answers(qint64 requestId) const;
};

// One line, without its "\n", read in one parse. Throws RpcFault (kParseError for text that is
// not JSON in UTF-8, kInvalidRequest for JSON that is not a JSON-RPC 2.0 reply).
WIRE_EXPORT CallReply decodeCallReply(QByteArrayView line);

}  // namespace wire::rpc
