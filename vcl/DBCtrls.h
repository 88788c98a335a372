#pragma once
// Data-aware controls. Each keeps the field's value, its own edit buffer (the widget) and
// the link apart: the link shows the field on every data event; a user's change puts the
// data set into edit (auto edit; an empty data set inserts) and marks the buffer modified;
// at post the modified buffer is written into the field. Text written from code neither
// starts an edit nor marks the buffer modified.

#include "vcl/DB.h"
#include "vcl/StdCtrls.h"
#include "vcl/VclExport.h"

// An edit bound to a field. A keystroke that the control's and the form's key-press
// handlers let through starts the edit first; when the data set cannot be edited the key is
// discarded. Without a MaxLength of its own the field's size limits typing. Text written
// from code starts no edit; written during one, it goes into the field at post like typing.
class VCL_EXPORT TDBEdit : public TCustomEdit {
 public:
  explicit TDBEdit(TComponent* owner);

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
  const QString& DataField() const { return link_.FieldName(); }
  void SetDataField(const QString& name) { link_.SetFieldName(name); }
  TField* Field() const { return link_.Field(); }
  TFieldDataLink& DataLink() { return link_; }

  void SetText(const QString& text) override;
  void KeyDown(quint16& key, TShiftState shift) override;
  void KeyPress(QChar& key) override;
  // Puts the data set into edit (insert when empty) first, as typing does.
  bool BeginUserEdit() override;

 protected:
  int EffectiveMaxLength() const override;
  void UserChangedText() override;

 private:
  void DataChange();
  void UpdateData();

  TFieldDataLink link_;
};

// A check box bound to a field: checked when the field's text equals ValueChecked. A user's
// toggle starts the edit first and toggles only when it succeeded; at post the field gets
// ValueChecked or ValueUnchecked.
class VCL_EXPORT TDBCheckBox : public TCheckBox {
 public:
  explicit TDBCheckBox(TComponent* owner);

  TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
  const QString& DataField() const { return link_.FieldName(); }
  void SetDataField(const QString& name) { link_.SetFieldName(name); }
  TField* Field() const { return link_.Field(); }
  TFieldDataLink& DataLink() { return link_; }
  const QString& ValueChecked() const { return valueChecked_; }
  void SetValueChecked(const QString& value);
  const QString& ValueUnchecked() const { return valueUnchecked_; }
  void SetValueUnchecked(const QString& value);

 protected:
  void Toggle() override;

 private:
  void DataChange();

  TFieldDataLink link_;
  QString valueChecked_ = QStringLiteral("True");
  QString valueUnchecked_ = QStringLiteral("False");
};
