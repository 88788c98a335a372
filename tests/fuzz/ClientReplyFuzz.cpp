// A reply line as a server (or anyone in between) may send it, read as the client reads it:
// the call codec's decoder and the protocol's own agree on what is a reply and on what it
// says; a result goes through the result check and into a client data set, as the screen
// loads a record. Every refusal is the exception each step documents; nothing else escapes.

#include <QJsonDocument>

#include "FuzzTarget.h"
#include "hal/Consiste.h"
#include "vcl/DBClient.h"
#include "wire/CallCodec.h"
#include "wire/Rpc.h"
#include "wire/RpcFault.h"

namespace {

std::optional<wire::rpc::Reply> protocolReply(QByteArrayView line) {
  try {
    return wire::rpc::decodeReply(line);
  } catch (const wire::RpcFault&) {
    return std::nullopt;
  }
}

// The packet of a result into a data set with its fields made from the packet, every value
// read back through its field.
void loadAsTheScreenDoes(const QVariant& result) {
  QVariant packet;
  try {
    packet = Consiste::CheckResultServ(result, true, 0);
  } catch (const Exception&) {
    return;  // a refusal, or an answer that is no server result
  }
  TClientDataSet data(nullptr);
  try {
    data.SetData(packet);
  } catch (const EDatabaseError&) {
    return;
  }
  for (data.First(); !data.Eof(); data.Next())
    for (int field = 0; field < data.FieldCount(); ++field) (void)data.Fields(field)->AsString();
  // What loaded is written back as the same packet a second load reads.
  TClientDataSet again(nullptr);
  again.SetData(data.Data());
  HOX_FUZZ_CHECK(again.FieldCount() == data.FieldCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArrayView line(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<wire::rpc::Reply> protocol = protocolReply(line);
  wire::rpc::CallReply reply;
  try {
    reply = wire::rpc::decodeCallReply(line);
  } catch (const wire::RpcFault&) {
    return 0;
  }
  if (protocol) {
    HOX_FUZZ_CHECK(protocol->isError == reply.isError);
    HOX_FUZZ_CHECK(protocol->errorCode == reply.errorCode);
    HOX_FUZZ_CHECK(protocol->errorMessage == reply.errorMessage);
  }
  if (!reply.isError) loadAsTheScreenDoes(reply.result);
  return 0;
}
