#pragma once
// Data access: fields, data sets, data sources and data links.
//
// A data set holds rows of values and a cursor on one of them, the current row. Its fields
// read and write the current row. While the data set is in edit or insert state, writes go
// to an edit buffer that Post stores and Cancel throws away. Every data event (open, new
// content, scroll, Edit, Insert, Cancel, Post, a field written from code) reaches the data
// set's data sources and, through them, the data links of the controls, so that each
// control shows the value it is bound to.

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

#include "vcl/Classes.h"
#include "vcl/SysUtils.h"
#include "vcl/VclExport.h"
#include "wire/Packet.h"

class TDataSet;
class TDataSource;
class TDataLink;
class TField;

// An error of a data set or field: a missing field, a packet that does not fit, an
// operation in the wrong state. The message is for the user.
class VCL_EXPORT EDatabaseError : public Exception {
 public:
  using Exception::Exception;
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
enum TFieldType { ftUnknown, ftString, ftFloat };

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
// A data source's data-change event: the field whose value was set, or nullptr when the
// whole record changed (scroll, new content, Edit, Insert, Cancel, Post).
using TDataChangeEvent = std::function<void(TObject* sender, TField* field)>;

// One column of a data set, seen through the current row. Persistent fields are created by
// their owner (a screen) and attached with SetDataSet; they are the data set's fields in
// the order of attaching. A data set without persistent fields creates its own from the
// content it loads.
class VCL_EXPORT TField : public TComponent {
 public:
  ~TField() override;

  const QString& FieldName() const { return fieldName_; }
  void SetFieldName(const QString& name);
  TDataSet* DataSet() const { return dataSet_; }
  // Attaches the field to a data set (nullptr detaches it); not while that data set is open.
  void SetDataSet(TDataSet* dataSet);
  TFieldType DataType() const { return dataType_; }
  // Maximum length in characters of a text field; 0 for a float field.
  int Size() const { return size_; }
  void SetSize(int size);
  // The label shown for the field: the field name when none was set.
  QString DisplayLabel() const;
  void SetDisplayLabel(const QString& label) { displayLabel_ = label; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }

  // The stored value of the current row: a null QVariant for null, QString for text,
  // double for float. Null when the data set is closed or empty.
  QVariant Value() const;
  bool IsNull() const;
  // Sets the value to null (the data set must be in edit or insert state).
  void Clear();

  virtual QString AsString() const = 0;
  // Raises EConvertError when the text does not convert; the value is then unchanged.
  virtual void SetAsString(const QString& text) = 0;
  virtual double AsFloat() const = 0;
  virtual void SetAsFloat(double value) = 0;

  // The column description that this field stands for in a packet.
  wire::FieldDef Def() const;

 protected:
  TField(TComponent* owner, TFieldType dataType, int size);
  // Writes a value (null QVariant for null) into the edit buffer of the data set.
  void WriteValue(const QVariant& value);
  // "Campo 'X'" and the like: messages name the field.
  QString Describe() const;

 private:
  friend class TDataSet;
  TDataSet* RequireDataSet() const;

  QString fieldName_;
  QString displayLabel_;
  TDataSet* dataSet_ = nullptr;
  TFieldType dataType_;
  int size_;
  bool visible_ = true;
  bool persistent_ = true;  // false for the fields a data set creates itself
  int column_ = -1;         // index of the field's column in the data set's rows
};

// A text of at most Size characters (20 unless set). A longer text assigned is cut to Size
// characters, as the column could not hold it. The empty text is a value of its own,
// distinct from null: only Clear (or a null loaded from a packet) makes the field null.
class VCL_EXPORT TStringField : public TField {
 public:
  explicit TStringField(TComponent* owner);
  QString AsString() const override;
  void SetAsString(const QString& text) override;
  // The text read as a number in the current locale; null or empty text reads as 0.
  double AsFloat() const override;
  void SetAsFloat(double value) override;
};

// A double-precision number. Its text follows the current default locale (pt-BR: "1234,5"),
// without thousands grouping. The empty text sets null; null reads as "" and as 0.
class VCL_EXPORT TFloatField : public TField {
 public:
  explicit TFloatField(TComponent* owner);
  QString AsString() const override;
  void SetAsString(const QString& text) override;
  double AsFloat() const override;
  // Raises EConvertError for infinities and NaN, which no column can store.
  void SetAsFloat(double value) override;
};

// The state machine, cursor and fields of a data set over rows kept by a subclass.
class VCL_EXPORT TDataSet : public TComponent {
 public:
  explicit TDataSet(TComponent* owner);
  ~TDataSet() override;

  TDataSetState State() const { return state_; }
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool active);
  void Open();
  // Closes the data set; a pending edit or insert is discarded.
  void Close();

  // True when closed or when there is no stored row and no row being inserted.
  bool IsEmpty() const;
  // Stored rows (a row being inserted counts once posted); 0 when closed.
  int RecordCount() const;
  // Position of the current row from 1; 0 when empty or while inserting.
  int RecNo() const;
  bool Eof() const { return eof_; }
  // Moving the cursor first ends a pending edit: posted when modified, else cancelled.
  void First();
  void Next();
  void Last();
  // Moves to the first row whose field holds the value; false (cursor unmoved) when none.
  bool Locate(const QString& fieldName, const QVariant& value);

  // Begins an edit of the current row; on an empty data set begins an insert; in edit or
  // insert state does nothing.
  void Edit();
  // Begins a new row before the current one (Insert) or after the last one (Append).
  void Insert();
  void Append();
  // Stores the edit: write-back of the data links, BeforePost, the row stored (and logged),
  // state browse, data event, AfterPost. Raises when not editing.
  void Post();
  // Throws the edit away (an inserted row disappears); does nothing when not editing.
  void Cancel();
  // Deletes the current row; while inserting, cancels the insert.
  void Delete();
  // True once a field has been written during the current edit.
  bool Modified() const { return modified_; }
  // Asks the modified data links to write their buffers into the fields.
  void UpdateRecord();

  // Field names compare case-insensitively. FieldByName raises EDatabaseError when absent.
  TField* FieldByName(const QString& name) const;
  TField* FindField(const QString& name) const;
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TField* Fields(int index) const { return fields_.at(index); }

  TDataSetNotifyEvent BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforeInsert, AfterInsert;
  TDataSetNotifyEvent BeforePost, AfterPost;
  TDataSetNotifyEvent BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete;
  TDataSetNotifyEvent AfterScroll;

 protected:
  // The rows, kept by the subclass. Rows hold one value per column, in column order.
  virtual int ColumnCount() const = 0;
  virtual int StoredCount() const = 0;
  virtual const wire::Row& StoredRow(int index) const = 0;
  // Stores a posted row: a new one at `index`, or the new values of the row at `index`.
  virtual void StoreInsert(int index, const wire::Row& values) = 0;
  virtual void StoreUpdate(int index, const wire::Row& values) = 0;
  virtual void StoreDelete(int index) = 0;
  // Opening without new content, and dropping the content at close.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;

  bool HasPersistentFields() const;
  // Binds every field to its column; the caller has checked that each one has a column.
  void BindFields(const QList<wire::FieldDef>& columns);
  // Creates fields owned by the data set for the columns (when there are no persistent
  // fields), replacing the ones it created before.
  void CreateDefaultFields(const QList<wire::FieldDef>& columns);
  // Discards a pending edit or insert without events (new content is about to replace it).
  void DropPendingEdit();
  // The subclass has replaced the rows: the cursor goes to the first row, the state to
  // browse, the links are refreshed and AfterScroll runs.
  void ContentReplaced();
  // "cdsName: text" for messages.
  QString Describe(const QString& text) const;
  [[noreturn]] void Fail(const QString& text) const;

 private:
  friend class TField;
  friend class TDataSource;

  QVariant FieldValue(const TField* field) const;
  void SetFieldValue(TField* field, const QVariant& value);
  void AttachField(TField* field);
  void DetachField(TField* field);
  void DestroyDefaultFields();
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);

  void CheckActive() const;
  void CheckEditing() const;
  // Ends a pending edit before the cursor moves or a new row begins.
  void CheckBrowseMode();
  void BeginNewRow(int position);
  void SetState(TDataSetState state);
  void NotifyDataChange(TField* field);
  void NotifyUpdateRecord();
  void RunEvent(const TDataSetNotifyEvent& event);
  void ClampCursor();

  QList<TField*> fields_;
  QList<TDataSource*> sources_;
  TDataSetState state_ = dsInactive;
  int cursor_ = -1;
  bool eof_ = true;
  wire::Row buffer_;  // the edit buffer while in edit or insert state
  int insertAt_ = -1;
  bool modified_ = false;
};

// Connects a data set to data links (the controls). OnStateChange runs at every state
// change of its data set; OnDataChange at every data event.
class VCL_EXPORT TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  // A keystroke in a bound control may put a browsing data set into edit (default true).
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool autoEdit) { autoEdit_ = autoEdit; }
  // A disabled data source shows its links an inactive data set.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // The data set's state; dsInactive without a data set or while disabled.
  TDataSetState State() const { return state_; }
  // Puts the data set into edit when AutoEdit is on and it is browsing.
  void Edit();

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;

 private:
  friend class TDataSet;
  friend class TDataLink;

  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  // Detaches from the data set without running callbacks (one side is being destroyed).
  void ForgetDataSet();
  void UpdateState();
  void DataChanged(TField* field);
  void UpdateRecord();
  QList<TDataLink*> LiveLinks() const;

  TDataSet* dataSet_ = nullptr;
  QList<TDataLink*> links_;
  TDataSetState state_ = dsInactive;
  bool autoEdit_ = true;
  bool enabled_ = true;
};

// The side of a control that follows a data source. The control keeps its own edit buffer;
// the link tells it when to show the data (OnDataChange), when the editing state changed
// (OnEditingChange), when the data set opened or closed (OnActiveChange) and, at post, when
// to write its buffer into the field (OnUpdateData, only while the buffer is modified).
// Callbacks may raise: the exception travels to whoever called the data set operation.
class VCL_EXPORT TDataLink {
 public:
  TDataLink();
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  // The data source's data set, or nullptr.
  TDataSet* DataSet() const;
  // True while the data source is enabled and its data set open.
  bool Active() const { return active_; }
  // True while the data set is in edit or insert state and the link may modify it.
  bool Editing() const { return editing_; }
  // A read-only link never starts an edit and never reports Editing.
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  // When the data source's AutoEdit is on and the data set is browsing, puts the data set
  // into edit (an empty one into insert). Returns Editing().
  virtual bool Edit();
  // The control's buffer now differs from the data: it is written back at post.
  void Modified() { modified_ = true; }
  bool IsModified() const { return modified_; }
  // Shows the data again (OnDataChange) and forgets the modification.
  void Reset();

  std::function<void()> OnDataChange;
  std::function<void()> OnEditingChange;
  std::function<void()> OnUpdateData;
  std::function<void()> OnActiveChange;

 protected:
  // Whether a data event about this field concerns the link (nullptr: the whole record).
  virtual bool ConcernsField(TField* field) const;
  // Whether the link could write into the data set now.
  virtual bool CanModify() const { return true; }
  // Recomputes Active and Editing, running the callbacks of what changed.
  void RefreshStatus();
  void RecordChanged();

 private:
  friend class TDataSource;

  void DataChanged(TField* field);
  void UpdateRecord();
  void Detach();

  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool modified_ = false;
  bool updating_ = false;
};

// A link to one field of the data set, by name (the link of a data-aware edit or check box).
class VCL_EXPORT TFieldDataLink : public TDataLink {
 public:
  const QString& FieldName() const { return fieldName_; }
  void SetFieldName(const QString& name);
  // The field, looked up at each call: nullptr while the data set is not open or has no
  // field of that name.
  TField* Field() const;
  // Edits only when there is a field to edit.
  bool Edit() override;

 protected:
  bool ConcernsField(TField* field) const override;
  bool CanModify() const override { return Field() != nullptr; }

 private:
  QString fieldName_;
};
