#pragma once
// The result that every remote method of a remote data module returns. It carries its own
// success or failure: success with a data packet, or a refusal with a message for the user
// (in Portuguese). JSON form: {"ok":true,"packet":{...}} or {"ok":false,"message":"..."}; a
// refusal may say its kind: "kind":"rule" (the data breaks a rule; with "conflict":true when
// another user has changed the record meanwhile as well) or "kind":"conflict" (another user's
// change alone).

#include <QJsonObject>
#include <QString>

#include "wire/JsonText.h"
#include "wire/WireExport.h"

namespace wire {

// What kind of refusal a result is; Unstated for one that does not say (a database failure).
enum class RefusalKind { Unstated, Rule, Conflict };

struct WIRE_EXPORT ServerResult {
  bool ok = false;
  QJsonObject packet;  // the data packet of a successful result (may be empty for writes)
  QString message;     // the user-facing reason of a refusal
  RefusalKind kind = RefusalKind::Unstated;
  bool conflictToo = false;  // a rule refusal whose record another user has changed as well

  static ServerResult success(const QJsonObject& packet) { return {true, packet, {}}; }
  static ServerResult refused(const QString& message, RefusalKind kind = RefusalKind::Unstated,
                              bool conflictToo = false) {
    return {false, {}, message, kind, conflictToo};
  }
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
