// A request line as a stranger may send it: decoding either refuses it with a JSON-RPC error
// or yields a request, and every reply the server would write for it (with the id as sent)
// is one line of valid JSON.

#include <QJsonDocument>

#include "FuzzTarget.h"
#include "wire/Rpc.h"

namespace {

void checkReplyLine(const QByteArray& line) {
  HOX_FUZZ_CHECK(line.endsWith('\n'));
  HOX_FUZZ_CHECK(line.count('\n') == 1);
  QJsonParseError error;
  const QJsonDocument reply = QJsonDocument::fromJson(line, &error);
  HOX_FUZZ_CHECK(error.error == QJsonParseError::NoError);
  HOX_FUZZ_CHECK(reply.isObject());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView line(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    const wire::rpc::Request request = wire::rpc::decodeRequest(line);
    HOX_FUZZ_CHECK(!request.method.isEmpty());
    checkReplyLine(wire::rpc::encodeError(request.id, wire::rpc::kMethodNotFound, request.method));
    checkReplyLine(wire::rpc::encodeResult(request.id, wire::JsonText(request.params)));
    // What a client reads back is what the server meant to say.
    const wire::rpc::Reply reply =
        wire::rpc::decodeReply(wire::rpc::encodeResult(request.id, wire::JsonText(1)).chopped(1));
    HOX_FUZZ_CHECK(reply.id == request.id || reply.id.toValue() == request.id.toValue());
  } catch (const wire::rpc::InvalidRequest& refused) {
    checkReplyLine(wire::rpc::encodeError(refused.id(), refused.code(), refused.message()));
  }
  return 0;
}
