#pragma once
// A successful server result whose packet is a record set, written row by row from where the
// rows are (a database's own result) instead of from a RecordSet of QVariants. The result's
// opening up to its first row, with the field list, is written and checked once per kind of
// reply; every reply copies it and checks its values as writeRecordSet does.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include "wire/JsonText.h"
#include "wire/JsonWriter.h"
#include "wire/Packet.h"
#include "wire/WireExport.h"

namespace wire {

class WIRE_EXPORT RecordSetReplyKind {
 public:
  // Throws PacketError for fields that a packet may not have.
  explicit RecordSetReplyKind(QList<FieldDef> fields);

  const QList<FieldDef>& fields() const { return fields_; }
  const QByteArray& opening() const { return opening_; }

 private:
  QList<FieldDef> fields_;
  QByteArray opening_;
};

class WIRE_EXPORT RecordSetReply {
 public:
  explicit RecordSetReply(const RecordSetReplyKind& kind, qsizetype reserve = 1024);

  const QList<FieldDef>& fields() const { return kind_.fields(); }

  // One row's values in field order, between beginRow() and endRow(). They throw PacketError
  // for more rows than a packet holds, a value of the other kind than its field, a text
  // longer than its field, a number that is not finite, or a row of another length.
  void beginRow();
  void null();
  void number(double value);
  void text(QByteArrayView utf8);
  void endRow();

  int rowCount() const { return rows_; }
  // A point between two rows, to cut the reply back to.
  struct Mark {
    qsizetype bytes = 0;
    int rows = 0;
  };
  Mark mark() const { return {out_.bytes().size(), rows_}; }
  // Drops the rows written since `mark`.
  void cutBack(const Mark& mark);

  JsonText finish();

 private:
  const FieldDef& nextField();
  const FieldDef& nextField(FieldKind kind);
  [[noreturn]] void fail(const QString& problem) const;

  const RecordSetReplyKind& kind_;
  json::Writer out_;
  int rows_ = 0;
  int column_ = 0;
};

}  // namespace wire
