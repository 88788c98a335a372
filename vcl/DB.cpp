/*
 * Keeps the cursor, the edit buffer and the state of a data set over rows that a subclass stores.
 * Cursor moves, Insert and Append first settle a pending edit through CheckBrowseMode. Field reads
 * and writes meet in FieldValue and SetFieldValue, where state_ decides whether the buffer or the
 * stored row is used. Edit copies the current row into buffer_, and Post hands the buffer to
 * StoreInsert or StoreUpdate. An operation that changes state does so before it sends the data
 * event, so that listeners read from the right place. cursor_ counts from 0 and is -1 when there
 * is no row.
 */
#include "vcl/DB.h"

#include <algorithm>

namespace {

bool IsEditState(TDataSetState state) {
  return state == dsEdit || state == dsInsert;
}

// Null matches only null. Floats compare exactly, and a wanted text that does not convert matches
// no row: "1.5" finds 1.5, but "1,5" finds nothing, because QVariant converts text without regard
// to the locale. Other values compare as text, case included.
bool SameLocateValue(const QVariant& stored, const QVariant& wanted, TFieldType type) {
  const bool storedNull = !stored.isValid();
  const bool wantedNull = !wanted.isValid() || wanted.isNull();
  if (storedNull || wantedNull) return storedNull && wantedNull;
  if (type == ftFloat) {
    bool ok = false;
    const double value = wanted.toDouble(&ok);
    return ok && stored.toDouble() == value;
  }
  return stored.toString() == wanted.toString();
}

}  // namespace

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() {
  // Nothing may call back into a half-destroyed data set: data sources and persistent
  // fields forget it without callbacks; the fields it created die with it as its components.
  for (TDataSource* source : sources_) source->ForgetDataSet();
  sources_.clear();
  for (TField* field : fields_) field->dataSet_ = nullptr;
  fields_.clear();
}

void TDataSet::SetActive(bool active) {
  if (active)
    Open();
  else
    Close();
}

void TDataSet::Open() {
  if (Active()) return;
  InternalOpen();
  // The state leaves dsInactive here, so an exception from InternalOpen ends the call before the
  // sources hear of an opening.
  ContentReplaced();
}

void TDataSet::Close() {
  if (!Active()) return;
  DropPendingEdit();
  InternalClose();
  DestroyDefaultFields();
  for (TField* field : fields_) field->column_ = -1;
  cursor_ = -1;
  eof_ = true;
  // The state changes last: when the sources are told, the rows are dropped and the remaining
  // fields are unbound. No separate data event is sent.
  SetState(dsInactive);
}

bool TDataSet::IsEmpty() const {
  return !Active() || (StoredCount() == 0 && state_ != dsInsert);
}

int TDataSet::RecordCount() const {
  return Active() ? StoredCount() : 0;
}

int TDataSet::RecNo() const {
  if (!Active() || state_ == dsInsert || StoredCount() == 0) return 0;
  return cursor_ + 1;
}

void TDataSet::First() {
  CheckActive();
  CheckBrowseMode();
  cursor_ = StoredCount() > 0 ? 0 : -1;
  eof_ = StoredCount() == 0;
  NotifyDataChange(nullptr);
  RunEvent(AfterScroll);
}

void TDataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  // On an empty data set this gives 0 - 1 = -1, the value for no current row.
  cursor_ = StoredCount() - 1;
  eof_ = true;
  NotifyDataChange(nullptr);
  RunEvent(AfterScroll);
}

void TDataSet::Next() {
  CheckActive();
  CheckBrowseMode();
  if (cursor_ + 1 < StoredCount()) {
    ++cursor_;
    NotifyDataChange(nullptr);
  } else {
    // The cursor stays on the last row and no data event is sent, as the record is the same, but
    // AfterScroll still runs. With three rows, two calls after First reach index 2 and the third
    // sets eof_.
    eof_ = true;
  }
  RunEvent(AfterScroll);
}

bool TDataSet::Locate(const QString& fieldName, const QVariant& value) {
  CheckActive();
  // Looked up before the pending edit is settled, so an unknown name raises with the edit still
  // open. Once the name is found, the edit is posted or cancelled even if no row matches.
  const TField* field = FieldByName(fieldName);
  CheckBrowseMode();
  for (int row = 0; row < StoredCount(); ++row) {
    if (!SameLocateValue(StoredRow(row).at(field->column_), value, field->DataType())) continue;
    cursor_ = row;
    eof_ = false;
    NotifyDataChange(nullptr);
    RunEvent(AfterScroll);
    return true;
  }
  return false;
}

void TDataSet::Edit() {
  if (IsEditState(state_)) return;
  CheckActive();
  if (StoredCount() == 0) {
    Insert();
    return;
  }
  RunEvent(BeforeEdit);
  // Taken after BeforeEdit, so an exception from that handler stops the edit before the buffer or
  // the state changes.
  buffer_ = StoredRow(cursor_);
  modified_ = false;
  SetState(dsEdit);
  NotifyDataChange(nullptr);
  RunEvent(AfterEdit);
}

void TDataSet::Insert() {
  CheckActive();
  CheckBrowseMode();
  // cursor_ is read only after CheckBrowseMode, since posting a pending insert moves it.
  BeginNewRow(cursor_ < 0 ? 0 : cursor_);
}

void TDataSet::Append() {
  CheckActive();
  CheckBrowseMode();
  BeginNewRow(StoredCount());
}

void TDataSet::BeginNewRow(int position) {
  RunEvent(BeforeInsert);
  // The buffer needs its full width from the start, because SetFieldValue refuses a column outside
  // it. cursor_ stays on the old row, which is where Cancel returns.
  buffer_ = wire::Row(ColumnCount());
  insertAt_ = position;
  modified_ = false;
  SetState(dsInsert);
  NotifyDataChange(nullptr);
  RunEvent(AfterInsert);
  RunEvent(AfterScroll);
}

void TDataSet::Post() {
  CheckEditing();
  // Runs before BeforePost so that the handler sees what the controls hold. An exception from
  // either step leaves the data set editing with its buffer intact.
  UpdateRecord();
  RunEvent(BeforePost);
  // The row is stored (and, in a client data set, logged) only once nothing can refuse it.
  if (state_ == dsInsert) {
    StoreInsert(insertAt_, buffer_);
    cursor_ = insertAt_;
  } else {
    StoreUpdate(cursor_, buffer_);
  }
  buffer_.clear();
  insertAt_ = -1;
  modified_ = false;
  eof_ = false;
  SetState(dsBrowse);
  NotifyDataChange(nullptr);
  RunEvent(AfterPost);
}

void TDataSet::Cancel() {
  if (!IsEditState(state_)) return;
  RunEvent(BeforeCancel);
  DropPendingEdit();
  ClampCursor();
  SetState(dsBrowse);
  NotifyDataChange(nullptr);
  RunEvent(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) {
    Cancel();
    return;
  }
  if (StoredCount() == 0)
    Fail(QStringLiteral("Operação não permitida em um conjunto de dados vazio."));
  RunEvent(BeforeDelete);
  // Changes made to the row in a pending edit are discarded, not posted, before the row goes.
  DropPendingEdit();
  StoreDelete(cursor_);
  ClampCursor();
  SetState(dsBrowse);
  NotifyDataChange(nullptr);
  RunEvent(AfterDelete);
  RunEvent(AfterScroll);
}

void TDataSet::UpdateRecord() {
  CheckEditing();
  NotifyUpdateRecord();
}

TField* TDataSet::FieldByName(const QString& name) const {
  TField* field = FindField(name);
  if (!field) Fail(QStringLiteral("Campo '%1' não encontrado.").arg(name));
  return field;
}

TField* TDataSet::FindField(const QString& name) const {
  for (TField* field : fields_)
    if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0) return field;
  return nullptr;
}

bool TDataSet::HasPersistentFields() const {
  for (const TField* field : fields_)
    if (field->persistent_) return true;
  return false;
}

// Names must match here in exact case, unlike in FindField. A field left at -1 reads as null and
// cannot be written.
void TDataSet::BindFields(const QList<wire::FieldDef>& columns) {
  for (TField* field : fields_) {
    field->column_ = -1;
    for (int column = 0; column < columns.size(); ++column)
      if (columns.at(column).name == field->FieldName()) field->column_ = column;
  }
}

// The new fields have no column until BindFields runs. They are appended directly because
// AttachField refuses an open data set.
void TDataSet::CreateDefaultFields(const QList<wire::FieldDef>& columns) {
  DestroyDefaultFields();
  for (const wire::FieldDef& column : columns) {
    TField* field = column.kind == wire::FieldKind::Float
                        ? static_cast<TField*>(new TFloatField(this))
                        : new TStringField(this);
    field->fieldName_ = column.name;
    if (column.kind == wire::FieldKind::Text) field->size_ = column.size;
    field->displayLabel_ = column.displayLabel;
    field->persistent_ = false;
    field->dataSet_ = this;
    fields_.append(field);
  }
}

void TDataSet::DropPendingEdit() {
  buffer_.clear();
  insertAt_ = -1;
  modified_ = false;
}

void TDataSet::ContentReplaced() {
  cursor_ = StoredCount() > 0 ? 0 : -1;
  eof_ = StoredCount() == 0;
  SetState(dsBrowse);
  // Needed even when the state was already browse: SetState then returns early and tells the
  // sources nothing.
  NotifyDataChange(nullptr);
  RunEvent(AfterScroll);
}

QString TDataSet::Describe(const QString& text) const {
  return Name().isEmpty() ? text : Name() + QStringLiteral(": ") + text;
}

void TDataSet::Fail(const QString& text) const {
  throw EDatabaseError(Describe(text));
}

QVariant TDataSet::FieldValue(const TField* field) const {
  if (!Active() || field->column_ < 0) return QVariant();
  // Between DropPendingEdit and the next SetState the buffer is empty while the state may still be
  // edit; value() then yields null instead of reading out of range.
  if (IsEditState(state_)) return buffer_.value(field->column_);
  if (cursor_ < 0 || cursor_ >= StoredCount()) return QVariant();
  return StoredRow(cursor_).value(field->column_);
}

void TDataSet::SetFieldValue(TField* field, const QVariant& value) {
  CheckEditing();
  if (field->column_ < 0 || field->column_ >= buffer_.size())
    Fail(QStringLiteral("Campo '%1' sem coluna no conjunto de dados.").arg(field->FieldName()));
  buffer_[field->column_] = value;
  // Writing an equal value counts as a modification too, so CheckBrowseMode will post rather than
  // cancel.
  modified_ = true;
  NotifyDataChange(field);
}

void TDataSet::AttachField(TField* field) {
  if (Active()) Fail(QStringLiteral("Operação não permitida em um conjunto de dados aberto."));
  // FindField ignores case, so "Nome" and "NOME" count as duplicates.
  if (FindField(field->FieldName()))
    Fail(QStringLiteral("Campo '%1' duplicado.").arg(field->FieldName()));
  fields_.append(field);
}

void TDataSet::DetachField(TField* field) {
  // Allowed while open: the screen destroys its fields before the data set they belong to.
  fields_.removeOne(field);
  field->column_ = -1;
}

void TDataSet::DestroyDefaultFields() {
  // Goes backwards so that removeAt does not shift fields still to be visited.
  for (qsizetype i = fields_.size() - 1; i >= 0; --i) {
    TField* field = fields_.at(i);
    if (field->persistent_) continue;
    fields_.removeAt(i);
    field->dataSet_ = nullptr;
    field->Free();
  }
}

void TDataSet::AddDataSource(TDataSource* source) {
  if (!sources_.contains(source)) sources_.append(source);
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  sources_.removeOne(source);
}

void TDataSet::CheckActive() const {
  if (!Active()) Fail(QStringLiteral("Operação não permitida em um conjunto de dados fechado."));
}

void TDataSet::CheckEditing() const {
  if (!IsEditState(state_))
    Fail(QStringLiteral("O conjunto de dados não está em modo de edição ou inserção."));
}

void TDataSet::CheckBrowseMode() {
  if (!IsEditState(state_)) return;
  // Must come before the test: links write their buffers into the fields here, which sets
  // modified_. Without it, text typed in a control but not yet written would be cancelled. An
  // exception from here or from Post also keeps the caller from moving the cursor.
  UpdateRecord();
  if (modified_)
    Post();
  else
    Cancel();
}

void TDataSet::SetState(TDataSetState state) {
  if (state == state_) return;
  state_ = state;
  // A callback may add or remove sources, so the loop walks a copy and checks the live list before
  // using each pointer. The two notifiers below do the same.
  const QList<TDataSource*> sources = sources_;
  for (TDataSource* source : sources)
    if (sources_.contains(source)) source->UpdateState();
}

void TDataSet::NotifyDataChange(TField* field) {
  const QList<TDataSource*> sources = sources_;
  for (TDataSource* source : sources)
    if (sources_.contains(source)) source->DataChanged(field);
}

void TDataSet::NotifyUpdateRecord() {
  const QList<TDataSource*> sources = sources_;
  for (TDataSource* source : sources)
    if (sources_.contains(source)) source->UpdateRecord();
}

void TDataSet::RunEvent(const TDataSetNotifyEvent& event) {
  if (event) event(this);
}

void TDataSet::ClampCursor() {
  // After a delete or a cancelled insert the cursor sits on a real row again, if any.
  const int count = StoredCount();
  if (count == 0) {
    cursor_ = -1;
    eof_ = true;
    return;
  }
  // Deleting the last of three rows takes cursor_ from 2 to 1; deleting the middle one leaves it
  // at 1, now the row that followed.
  cursor_ = std::clamp(cursor_, 0, count - 1);
  eof_ = false;
}
