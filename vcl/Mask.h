#pragma once
// The masked edit. EditMask has the platform's form "mask;save literals;blank": in the mask
// 0 is a required digit, 9 an optional digit, # a digit or sign, L/l a required/optional
// letter, A/a a required/optional letter or digit, C/c a required/optional character,
// > and < switch to upper/lower case, \ makes the next character a literal; any other
// character is a literal. "99;0; " takes at most two digits, keeps no literals in the value
// and shows a blank for an empty position.
//
// Text reads the value as the platform does: literals only when the mask saves them, and a
// space for every empty position, so an untouched "99;0; " edit reads "  " and one with
// only its first position typed reads "7 ". Text written from code fills the positions from
// the left. A click into an edit whose positions are all blank puts the caret on its first
// input position, so that what is typed then fills it from the left.

#include "vcl/StdCtrls.h"
#include "vcl/VclExport.h"

class VCL_EXPORT TMaskEdit : public TCustomEdit {
 public:
  explicit TMaskEdit(TComponent* owner);

  const QString& EditMask() const { return editMask_; }
  void SetEditMask(const QString& mask);
  bool IsMasked() const { return !positions_.isEmpty(); }
  QString Text() const override;
  void SetText(const QString& text) override;
  // The text as shown: literals and blanks included.
  QString EditText() const;
  // True when no position that takes a character holds one.
  bool AllBlank() const;
  // The first position of the shown text that takes a typed character (0 without a mask).
  int FirstInputPosition() const;

 protected:
  int EffectiveMaxLength() const override;
  bool TakesCharacter(QChar ch) const override;

 private:
  struct Position {
    bool literal;
    QChar ch;  // the literal, or the platform's mask character
  };
  QString editMask_;
  QList<Position> positions_;
  bool saveLiterals_ = true;
  QChar blank_ = QLatin1Char('_');
};
