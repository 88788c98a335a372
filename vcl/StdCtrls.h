#pragma once
// The standard controls: label, edit, group box, check box and radio button.

#include <QString>
#include <algorithm>

#include "vcl/Controls.h"
#include "vcl/VclExport.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QCheckBox;
class QRadioButton;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// A caption that takes no focus. Disabled, it draws its text grey. With AutoSize (the
// default) it sizes itself to its caption and font; without, a caption wider than the label
// is drawn narrowed to fit (see TControl::ApplyFittedFont), as check boxes and radio buttons
// draw theirs.
class VCL_EXPORT TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);

  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool autoSize);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);

 protected:
  void ApplyCaption() override;
  void ApplyFont() override;
  void ApplyColor() override;
  bool FixedSizeCaption() const override;

 private:
  QLabel* Label() const;
  void AdjustSize();

  bool autoSize_ = true;
  TAlignment alignment_ = taLeftJustify;
};

// A one-line edit. OnChange runs on every change of its text, whether written from code
// (an exception of the handler goes to the caller) or typed. MaxLength limits what the user
// types (0: no limit); text written from code is kept whole.
//
// The standard editing keys (select all, copy, cut, paste, undo, redo) are editing commands,
// not typed characters: the key-press filters never see them. Text pasted (keys, context
// menu, the middle button) or dropped goes through the key-press handling character by
// character exactly as typed text does; what it discards is left out, and when nothing is
// left nothing changes.
class VCL_EXPORT TCustomEdit : public TWinControl {
 public:
  virtual QString Text() const;
  virtual void SetText(const QString& text);
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int maxLength) { maxLength_ = std::max(0, maxLength); }
  bool ReadOnly() const;
  void SetReadOnly(bool readOnly);
  void SelectAll();
  void Clear() { SetText(QString()); }

  // Runs OnChange.
  virtual void Change();
  TNotifyEvent OnChange;

  void KeyPress(QChar& key) override;
  bool WantsArrows() const override { return true; }

  // Inserts the text at the caret (over the selection) as if typed; see above.
  void PasteText(const QString& text);
  // Runs the standard editing command of the key, when it is one; false otherwise.
  bool EditingCommand(QKeyEvent* event);
  // A command other than typing is about to change the text (cut, delete, undo): false
  // when the edit may not change now.
  virtual bool BeginUserEdit() { return !ReadOnly(); }

 protected:
  explicit TCustomEdit(TComponent* owner);
  QLineEdit* LineEdit() const;
  // Puts text into the widget without counting it as the user's change.
  void WriteText(const QString& text);
  // The user changed the text (typing, pasting, deleting): runs Change.
  virtual void UserChangedText();
  // False for a character that the edit can never hold (one no position of a mask takes).
  virtual bool TakesCharacter(QChar) const { return true; }
  // The length limit that typing obeys (0: none).
  virtual int EffectiveMaxLength() const { return maxLength_; }
  // Discards a typed character that would go past the length limit.
  void LimitTyping(QChar& key) const;
  QPalette::ColorRole ColorRole() const override { return QPalette::Base; }

 private:
  int maxLength_ = 0;
  bool writing_ = false;
};

class VCL_EXPORT TEdit : public TCustomEdit {
 public:
  explicit TEdit(TComponent* owner);
};

// A framed container with a caption; not a tab stop itself.
class VCL_EXPORT TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* owner);
  bool TakesClickFocus() const override { return false; }

 protected:
  void ApplyCaption() override;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A check box. Changing Checked (or State) from code runs OnClick when the value changes; a
// user's click or Space toggles it and runs OnClick once.
class VCL_EXPORT TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TComponent* owner);

  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState state);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool allow);

 protected:
  // The user's toggle: the next state, as a click gives it.
  virtual void Toggle();
  void ApplyCaption() override;
  // Shows a state without running OnClick (data-aware subclasses show the field so).
  void ShowState(TCheckBoxState state);
  bool FixedSizeCaption() const override { return true; }

 private:
  QCheckBox* Box() const;
  TCheckBoxState state_ = cbUnchecked;
  bool allowGrayed_ = false;
};

// A radio button; its group is the radio buttons with the same parent. Setting Checked to
// true from code clears the others of the group and then runs OnClick; setting it to false,
// or to true when already checked, runs nothing. A user's click on an unchecked button does
// the same as setting it to true. A radio button is a tab stop only while it is checked.
class VCL_EXPORT TRadioButton : public TWinControl {
 public:
  explicit TRadioButton(TComponent* owner);

  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool TabStop() const override { return checked_; }
  void SelectedByArrowKey() override;

 protected:
  void ApplyCaption() override;
  bool FixedSizeCaption() const override { return true; }

 private:
  QRadioButton* Button() const;
  bool checked_ = false;
};
