/*
 * Tracks edits to a set of loaded rows and turns them into a change log. Insert, Update and Remove
 * give a row a number from one shared counter when it first changes, and Delta merges the live and
 * the deleted rows by that number. Merge makes the current values the new baseline and forgets the
 * deletions.
 */
#include "vcl/ClientRecords.h"

#include <algorithm>

namespace {

// Null is distinct from every value, the empty text included.
bool SameRow(const wire::Row& a, const wire::Row& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const bool aNull = !a.at(i).isValid();
    const bool bNull = !b.at(i).isValid();
    if (aNull != bNull || (!aNull && a.at(i) != b.at(i))) return false;
  }
  return true;
}

}  // namespace

ClientRecords::ClientRecords(QList<wire::FieldDef> columns, const QList<wire::Row>& rows)
    : columns_(std::move(columns)) {
  rows_.reserve(rows.size());
  // Sequence 0 marks a row without changes, as the counter starts at 1.
  for (const wire::Row& row : rows) rows_.append(Entry{row, row, Status::Unchanged, 0});
}

void ClientRecords::Insert(int index, const wire::Row& values) {
  rows_.insert(index, Entry{values, {}, Status::Inserted, nextSequence_++});
}

void ClientRecords::Update(int index, const wire::Row& values) {
  Entry& entry = rows_[index];
  entry.current = values;
  if (entry.status == Status::Inserted) return;  // stays inserted, with its latest values
  // A row restored this way gives up its place in the log: if it is changed again later, it gets a
  // new number.
  if (SameRow(values, entry.original)) {
    entry.status = Status::Unchanged;
  } else if (entry.status == Status::Unchanged) {
    entry.status = Status::Modified;
    entry.sequence = nextSequence_++;
  }
}

void ClientRecords::Remove(int index) {
  const Entry entry = rows_.takeAt(index);
  if (entry.status == Status::Inserted) return;  // never reached the server: nothing to log
  // A row modified as change 2 and removed after change 5 is logged as one deletion at place 2. An
  // untouched row takes the next number.
  const quint64 sequence = entry.status == Status::Modified ? entry.sequence : nextSequence_++;
  // The log gets the values as loaded, and edits made before the removal are dropped.
  deleted_.append(DeletedEntry{entry.original, sequence});
}

int ClientRecords::ChangeCount() const {
  const auto changed = std::count_if(rows_.begin(), rows_.end(), [](const Entry& entry) {
    return entry.status != Status::Unchanged;
  });
  // A row inserted and then removed is in neither list, so it adds nothing.
  return static_cast<int>(changed + deleted_.size());
}

wire::ChangeLog ClientRecords::Delta() const {
  QList<std::pair<quint64, wire::Change>> changes;
  for (const Entry& entry : rows_) {
    if (entry.status == Status::Inserted)
      changes.append({entry.sequence, wire::Change{wire::ChangeKind::Inserted, {}, entry.current}});
    else if (entry.status == Status::Modified)
      changes.append({entry.sequence,
                      wire::Change{wire::ChangeKind::Modified, entry.original, entry.current}});
  }
  for (const DeletedEntry& entry : deleted_)
    changes.append({entry.sequence, wire::Change{wire::ChangeKind::Deleted, entry.original, {}}});
  // No two pending changes share a number, so the order is fully determined without a stable sort.
  std::sort(changes.begin(), changes.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  wire::ChangeLog log;
  log.fields = columns_;
  for (const auto& change : changes) log.changes.append(change.second);
  return log;
}

wire::RecordSet ClientRecords::Content() const {
  wire::RecordSet records;
  records.fields = columns_;
  records.rows.reserve(rows_.size());
  for (const Entry& entry : rows_) records.rows.append(entry.current);
  return records;
}

// The counter runs on after a merge, which does no harm because only the order of the numbers
// matters.
void ClientRecords::Merge() {
  for (Entry& entry : rows_) {
    entry.original = entry.current;
    entry.status = Status::Unchanged;
    entry.sequence = 0;
  }
  deleted_.clear();
}
