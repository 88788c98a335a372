/*
 * Connects data sets to the links that show and edit their records. A TDataSource caches the state
 * of its data set, inactive when disabled or unconnected, and passes state and record changes to
 * its links; each link derives its own active_ and editing_ flags from that state in
 * RefreshStatus. The other way round, Edit asks the data set for edit mode and UpdateRecord lets
 * modified links write their buffers. Source and link point at each other, so each destructor
 * unhooks itself.
 */
#include "vcl/DB.h"

namespace {

bool IsEditState(TDataSetState state) {
  return state == dsEdit || state == dsInsert;
}

}  // namespace

// ---- TDataSource ----

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // A destructor runs no callbacks (they could raise): the links just become inactive.
  if (dataSet_) dataSet_->RemoveDataSource(this);
  for (TDataLink* link : links_) link->Detach();
  links_.clear();
}

// The state goes out before the record, so links are already active when told to reload. Between
// two data sets in the same state UpdateState does nothing, and DataChanged alone refreshes the
// links.
void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->AddDataSource(this);
  UpdateState();
  DataChanged(nullptr);
}

void TDataSource::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  UpdateState();
  DataChanged(nullptr);
}

void TDataSource::Edit() {
  // state_ is dsBrowse only while a data set is connected, which is why dataSet_ is not tested
  // here.
  if (autoEdit_ && state_ == dsBrowse) dataSet_->Edit();
}

void TDataSource::AddLink(TDataLink* link) {
  if (!links_.contains(link)) links_.append(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
  links_.removeOne(link);
}

// Resets the links' flags directly, so no link callback or handler runs.
void TDataSource::ForgetDataSet() {
  dataSet_ = nullptr;
  state_ = dsInactive;
  for (TDataLink* link : links_) link->active_ = link->editing_ = false;
}

void TDataSource::UpdateState() {
  const TDataSetState state = enabled_ && dataSet_ ? dataSet_->State() : dsInactive;
  if (state == state_) return;
  const TDataSetState prior = state_;
  state_ = state;
  // The loop runs over a copy because a callback may add or remove links; the contains test skips
  // a link that was removed, and perhaps destroyed, in the meantime.
  for (TDataLink* link : LiveLinks())
    if (links_.contains(link)) link->RefreshStatus();
  if (OnStateChange) OnStateChange(this);
  // Leaving dsInactive also counts as a data change for the source's handler; the links have
  // already reloaded through RefreshStatus.
  if (prior == dsInactive && OnDataChange) OnDataChange(this, nullptr);
}

void TDataSource::DataChanged(TField* field) {
  if (state_ == dsInactive) return;
  for (TDataLink* link : LiveLinks())
    if (links_.contains(link)) link->DataChanged(field);
  if (OnDataChange) OnDataChange(this, field);
}

void TDataSource::UpdateRecord() {
  if (state_ == dsInactive) return;
  for (TDataLink* link : LiveLinks())
    if (links_.contains(link)) link->UpdateRecord();
}

QList<TDataLink*> TDataSource::LiveLinks() const {
  return links_;
}

// ---- TDataLink ----

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
  if (dataSource_) dataSource_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_) dataSource_->RemoveLink(this);
  dataSource_ = source;
  if (dataSource_) dataSource_->AddLink(this);
  RefreshStatus();
  RecordChanged();
}

TDataSet* TDataLink::DataSet() const {
  return dataSource_ ? dataSource_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  RefreshStatus();
}

// The answer is the current editing_ flag, not the outcome of the call: the source does nothing
// when autoEdit_ is off or the state is not dsBrowse.
bool TDataLink::Edit() {
  if (!readOnly_ && dataSource_) dataSource_->Edit();
  return editing_;
}

void TDataLink::Reset() {
  if (OnDataChange) OnDataChange();
  modified_ = false;
}

bool TDataLink::ConcernsField(TField*) const {
  return true;
}

// Both flags are stored before any callback runs, so handlers see the new status. A read-only link
// on a source in dsEdit ends up active but not editing.
void TDataLink::RefreshStatus() {
  const TDataSetState state = dataSource_ ? dataSource_->State() : dsInactive;
  const bool active = state != dsInactive;
  const bool editing = active && !readOnly_ && IsEditState(state) && CanModify();
  const bool activeChanged = active != active_;
  const bool editingChanged = editing != editing_;
  active_ = active;
  editing_ = editing;
  if (activeChanged) {
    RecordChanged();
    if (OnActiveChange) OnActiveChange();
  }
  if (editingChanged && OnEditingChange) OnEditingChange();
}

void TDataLink::RecordChanged() {
  // While the link writes its own buffer into the field, the field's change is not shown
  // back to it.
  if (updating_) return;
  if (OnDataChange) OnDataChange();
  modified_ = false;
}

void TDataLink::DataChanged(TField* field) {
  if (ConcernsField(field)) RecordChanged();
}

// If the link cannot modify or has no OnUpdateData, nothing is written and the modified mark is
// dropped all the same.
void TDataLink::UpdateRecord() {
  if (!modified_) return;
  if (CanModify() && OnUpdateData) {
    updating_ = true;
    try {
      OnUpdateData();
    } catch (...) {
      updating_ = false;  // still modified: the post does not happen, the buffer is kept
      throw;
    }
    updating_ = false;
  }
  modified_ = false;
}

void TDataLink::Detach() {
  dataSource_ = nullptr;
  active_ = editing_ = false;
}

// ---- TFieldDataLink ----

void TFieldDataLink::SetFieldName(const QString& name) {
  if (name == fieldName_) return;
  fieldName_ = name;
  RefreshStatus();
  RecordChanged();
}

// Looks the field up by name at each call, so no field pointer is kept that could go stale. A
// source that is not inactive has a data set.
TField* TFieldDataLink::Field() const {
  TDataSource* source = DataSource();
  if (fieldName_.isEmpty() || !source || source->State() == dsInactive) return nullptr;
  return source->DataSet()->FindField(fieldName_);
}

bool TFieldDataLink::Edit() {
  if (CanModify()) TDataLink::Edit();
  return Editing();
}

// A null field means that the whole record changed, which concerns every field link.
bool TFieldDataLink::ConcernsField(TField* field) const {
  return !field || field == Field();
}
