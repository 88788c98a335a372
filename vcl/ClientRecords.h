#pragma once
// The rows of a client data set together with its change log. Each row knows whether it was
// inserted or modified since the content was loaded (or last merged) and keeps its original
// values; deleted rows are remembered with their original values until the log is merged.

#include <QList>

#include "wire/Packet.h"

class ClientRecords {
 public:
  ClientRecords() = default;
  ClientRecords(QList<wire::FieldDef> columns, const QList<wire::Row>& rows);

  const QList<wire::FieldDef>& Columns() const { return columns_; }
  int Count() const { return static_cast<int>(rows_.size()); }
  const wire::Row& Row(int index) const { return rows_.at(index).current; }

  void Insert(int index, const wire::Row& values);
  // A modification that brings a loaded row back to its original values is no change.
  void Update(int index, const wire::Row& values);
  void Remove(int index);

  // Rows with pending changes: inserted, modified and deleted ones.
  int ChangeCount() const;
  // The pending changes, in the order in which each row was first changed.
  wire::ChangeLog Delta() const;
  wire::RecordSet Content() const;
  // Folds the changes into the content: the current values become the original ones.
  void Merge();

 private:
  enum class Status { Unchanged, Inserted, Modified };
  struct Entry {
    wire::Row current;
    wire::Row original;  // as loaded; empty for inserted rows
    Status status = Status::Unchanged;
    quint64 sequence = 0;  // when the row was first changed
  };
  struct DeletedEntry {
    wire::Row original;
    quint64 sequence = 0;
  };

  QList<wire::FieldDef> columns_;
  QList<Entry> rows_;
  QList<DeletedEntry> deleted_;
  quint64 nextSequence_ = 1;
};
