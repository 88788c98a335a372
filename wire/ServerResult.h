#pragma once
// The result that every remote method of a remote data module returns. It carries its own
// success or failure: success with a data packet, or a refusal with a message for the user
// (in Portuguese). JSON form: {"ok":true,"packet":{...}} or {"ok":false,"message":"..."}.

#include <QJsonObject>
#include <QString>

#include "wire/JsonText.h"
#include "wire/WireExport.h"

namespace wire {

struct WIRE_EXPORT ServerResult {
  bool ok = false;
  QJsonObject packet;  // the data packet of a successful result (may be empty for writes)
  QString message;     // the user-facing reason of a refusal

  static ServerResult success(const QJsonObject& packet) { return {true, packet, {}}; }
  static ServerResult refused(const QString& message) { return {false, {}, message}; }
};

struct RecordSet;

// A server result written straight as JSON text, for a remote method's answer; the second form
// is a success whose packet is the record set. Throws PacketError for a refusal without a
// message or a record set that its own checks refuse.
WIRE_EXPORT JsonText writeServerResult(const ServerResult& result);
WIRE_EXPORT JsonText writeServerResult(const RecordSet& records);

WIRE_EXPORT QJsonObject encodeServerResult(const ServerResult& result);
// Throws PacketError (Packet.h) when the object is not a server result.
WIRE_EXPORT ServerResult decodeServerResult(const QJsonObject& object);

}  // namespace wire
