#include "vcl/DBCtrls.h"

// ---------------------------------------------------------------------------------------
// TDBEdit

TDBEdit::TDBEdit(TComponent* owner) : TCustomEdit(owner) {
  link_.OnDataChange = [this] { DataChange(); };
  link_.OnUpdateData = [this] { UpdateData(); };
}

void TDBEdit::DataChange() {
  TField* field = link_.Field();
  const QString text = field ? field->AsString() : QString();
  if (text == Text()) return;
  WriteText(text);
  Change();
}

void TDBEdit::SetText(const QString& text) {
  // Text written from code starts no edit, but during one it is the record's new value, as
  // typed text is: it is written back at post.
  TCustomEdit::SetText(text);
  link_.Modified();
}

void TDBEdit::UpdateData() {
  if (TField* field = link_.Field()) field->SetAsString(Text());
}

int TDBEdit::EffectiveMaxLength() const {
  if (MaxLength() > 0) return MaxLength();
  auto* field = dynamic_cast<TStringField*>(link_.Field());
  return field ? field->Size() : 0;
}

void TDBEdit::KeyDown(quint16& key, TShiftState shift) {
  TCustomEdit::KeyDown(key, shift);
  // Shift+Insert pastes: the edit starts only when a pasted character passes the filter.
  if (key == VK_DELETE && !link_.Edit()) key = 0;
}

void TDBEdit::KeyPress(QChar& key) {
  // The edit starts before the length limit applies: starting it shows the field's text.
  TWinControl::KeyPress(key);
  if (key.isNull()) return;
  const char16_t code = key.unicode();
  if (code == 27) {
    // Esc gives the field's value back.
    link_.Reset();
    SelectAll();
    key = QChar();
    return;
  }
  const bool edits = code >= 32 || code == 8;  // BS
  if (edits && !link_.Edit()) key = QChar();
  LimitTyping(key);
}

bool TDBEdit::BeginUserEdit() {
  return !ReadOnly() && link_.Edit();
}

void TDBEdit::UserChangedText() {
  // A change that no keystroke announced (a paste from the context menu) edits too.
  if (!link_.Editing() && !link_.Edit()) {
    link_.Reset();
    return;
  }
  link_.Modified();
  Change();
}

// ---------------------------------------------------------------------------------------
// TDBCheckBox

TDBCheckBox::TDBCheckBox(TComponent* owner) : TCheckBox(owner) {
  link_.OnDataChange = [this] { DataChange(); };
  link_.OnUpdateData = [this] {
    if (TField* field = link_.Field())
      field->SetAsString(Checked() ? valueChecked_ : valueUnchecked_);
  };
}

void TDBCheckBox::SetValueChecked(const QString& value) {
  valueChecked_ = value;
  DataChange();
}

void TDBCheckBox::SetValueUnchecked(const QString& value) {
  valueUnchecked_ = value;
  DataChange();
}

void TDBCheckBox::DataChange() {
  TField* field = link_.Field();
  ShowState(field && field->AsString() == valueChecked_ ? cbChecked : cbUnchecked);
}

void TDBCheckBox::Toggle() {
  if (!link_.Edit()) return;
  TCheckBox::Toggle();
  link_.Modified();
}
