#pragma once
// The data packet: the transport form of a record set and of a client data set's change log.
// Client and server exchange packets as JSON objects (see docs/packet-format.md); in memory a
// packet is one of the structs below. Values are QVariant: a null QVariant is SQL NULL and is
// distinct from an empty QString; text columns hold QString, float columns hold double.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <stdexcept>

#include "wire/WireExport.h"

namespace wire {

enum class FieldKind { Text, Float };

struct WIRE_EXPORT FieldDef {
  QString name;  // column name, unique within a packet (compared case-sensitively)
  FieldKind kind = FieldKind::Text;
  int size = 0;          // maximum length in characters for text columns; 0 for float columns
  QString displayLabel;  // may be empty
  bool operator==(const FieldDef&) const = default;
};

using Row = QList<QVariant>;  // one value per field, in field order

struct WIRE_EXPORT RecordSet {
  QList<FieldDef> fields;
  QList<Row> rows;
  int indexOf(const QString& fieldName) const;  // -1 when absent
};

enum class ChangeKind { Inserted, Modified, Deleted };

// One row of a change log. Inserted rows carry only `current`, deleted rows only `original`,
// modified rows both (the values as loaded and the values as posted).
struct WIRE_EXPORT Change {
  ChangeKind kind = ChangeKind::Modified;
  Row original;
  Row current;
};

struct WIRE_EXPORT ChangeLog {
  QList<FieldDef> fields;
  QList<Change> changes;
  int indexOf(const QString& fieldName) const;
};

// Raised for any packet that cannot be read: unknown kinds, missing or extra columns, values
// of the wrong type, texts longer than their column, packets over the size limits.
class WIRE_EXPORT PacketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Limits that decoding enforces.
inline constexpr int kMaxFields = 256;
inline constexpr int kMaxRows = 100000;
inline constexpr int kMaxTextSize = 32767;

namespace json {
class Writer;
}

// Each packet written straight as JSON text (what replies and requests carry), after the same
// checks that decoding makes; throws PacketError.
WIRE_EXPORT void writeRecordSet(json::Writer& out, const RecordSet& records);
WIRE_EXPORT void writeChangeLog(json::Writer& out, const ChangeLog& log);

// The same packets in the document form.
WIRE_EXPORT QJsonObject encodeRecordSet(const RecordSet& records);
WIRE_EXPORT RecordSet decodeRecordSet(const QJsonObject& packet);  // throws PacketError
WIRE_EXPORT QJsonObject encodeChangeLog(const ChangeLog& log);
WIRE_EXPORT ChangeLog decodeChangeLog(const QJsonObject& packet);  // throws PacketError

// True when the object is a change log packet, false when it is a record set packet; throws
// PacketError when it is neither.
WIRE_EXPORT bool isChangeLogPacket(const QJsonObject& packet);

}  // namespace wire
