// Data packets as a client may send them, record sets and change logs alike: a packet is
// decoded or refused with PacketError, and what decodes encodes and decodes again to the same.

#include <QJsonDocument>
#include <QJsonObject>

#include "FuzzTarget.h"
#include "wire/Packet.h"
#include "wire/ServerResult.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
  if (!document.isObject()) return 0;
  const QJsonObject packet = document.object();
  try {
    if (wire::isChangeLogPacket(packet)) {
      const wire::ChangeLog log = wire::decodeChangeLog(packet);
      const wire::ChangeLog again = wire::decodeChangeLog(wire::encodeChangeLog(log));
      HOX_FUZZ_CHECK(again.changes.size() == log.changes.size());
      HOX_FUZZ_CHECK(again.fields.size() == log.fields.size());
    } else {
      const wire::RecordSet records = wire::decodeRecordSet(packet);
      const wire::RecordSet again = wire::decodeRecordSet(wire::encodeRecordSet(records));
      HOX_FUZZ_CHECK(again.rows.size() == records.rows.size());
    }
  } catch (const wire::PacketError&) {
  }
  // A reply's server result, as the client reads it, never throws anything else.
  try {
    (void)wire::decodeServerResult(packet);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
