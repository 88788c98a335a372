#pragma once
// The client data set: a data set held in memory, loaded from a data packet, that logs every
// posted change until MergeChangeLog so that the changes can travel as one delta packet.

#include <QVariant>
#include <memory>

#include "vcl/DB.h"
#include "vcl/VclExport.h"
#include "wire/Packet.h"

class ClientRecords;

// Column definitions for CreateDataSet on a client data set without persistent fields.
class VCL_EXPORT TFieldDefs {
 public:
  // `size` is the maximum length of a text column; float columns ignore it.
  void Add(const QString& name, TFieldType type, int size = 0);
  void Clear() { defs_.clear(); }
  int Count() const { return static_cast<int>(defs_.size()); }
  const QList<wire::FieldDef>& List() const { return defs_; }

 private:
  QList<wire::FieldDef> defs_;
};

class VCL_EXPORT TClientDataSet : public TDataSet {
 public:
  explicit TClientDataSet(TComponent* owner);
  ~TClientDataSet() override;

  TFieldDefs& FieldDefs() { return fieldDefs_; }
  // Opens the data set empty (state browse), with the persistent fields as its columns, or
  // the field definitions when it has no persistent fields. An open data set is closed
  // first.
  void CreateDataSet();
  // Replaces the whole content with a record-set packet (a QJsonObject, or the same as a
  // QVariantMap): a pending edit or insert is discarded, the change log emptied, the first
  // row made current, the state set to browse and the data links refreshed. Persistent
  // fields are matched to the packet's columns by name (a wider text column keeps its
  // values whole); without them the fields are made from the packet. A packet that cannot
  // be read or does not fit the fields raises EDatabaseError and changes nothing.
  void SetData(const QVariant& packet);
  // The stored content as a record-set packet (QVariant holding a QJsonObject); a null
  // QVariant when closed. A pending edit is not part of it.
  QVariant Data() const;
  // The change log as a change-log packet: per changed row its kind, the original values as
  // loaded and the current ones. The QVariant holds the packet's JSON text (wire::JsonText),
  // written once for the call that carries it; toJsonObject() reads it as a document.
  QVariant GetDelta() const;
  // Rows whose changes are pending: a row counts once however often it was changed.
  int ChangeCount() const;
  // Folds the logged changes into the content and empties the log.
  void MergeChangeLog();
  // SetData for a record set already decoded, as components that fill a data set from
  // elsewhere (a query) have it. Text columns need a size from 1 to wire::kMaxTextSize and
  // values no longer than it; values are converted to the columns' kinds (numbers to
  // double, anything textual to QString). A value that does not fit raises EDatabaseError
  // and changes nothing.
  void LoadRecordSet(const wire::RecordSet& records);

 protected:
  int ColumnCount() const override;
  int StoredCount() const override;
  const wire::Row& StoredRow(int index) const override;
  void StoreInsert(int index, const wire::Row& values) override;
  void StoreUpdate(int index, const wire::Row& values) override;
  void StoreDelete(int index) override;
  void InternalOpen() override;
  void InternalClose() override;

 private:
  // The columns to keep from a packet, and for each the packet's column index.
  QList<wire::FieldDef> MatchColumns(const QList<wire::FieldDef>& packet,
                                     QList<int>& sourceIndex) const;
  // Names present and unique, text sizes that a packet can carry.
  void CheckColumns(const QList<wire::FieldDef>& columns) const;
  wire::Row ConvertRow(const wire::Row& row, const QList<wire::FieldDef>& columns,
                       const QList<int>& sourceIndex, int rowNumber) const;
  void Replace(std::unique_ptr<ClientRecords> records);

  TFieldDefs fieldDefs_;
  std::unique_ptr<ClientRecords> records_;
};
