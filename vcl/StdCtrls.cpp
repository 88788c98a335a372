/*
 * Puts Qt widgets behind the component layer's controls and keeps the two in step. The check box
 * and radio button hold their own state: a click reaches them as a signal, they decide the new
 * state, then write it to the widget and run Click. An edit leaves its text in the widget and uses
 * a flag to tell its own writes from the user's changes. Pasted text, text dropped from elsewhere
 * and middle-button text meet in PasteText, which sends them through KeyPress before inserting
 * them.
 */
#include "vcl/StdCtrls.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRadioButton>

#include "vcl/Forms.h"

namespace {

// Buttons whose checked state only the control changes: Qt's own toggling on a click is off,
// so that the control decides (a radio button that is checked stays checked; a data-aware
// check box toggles only once its data set is in edit).
class TCheckWidget : public QCheckBox {
 protected:
  // Qt calls this on a click before it emits clicked, so the box still shows its old state when
  // TCheckBox's handler runs.
  void nextCheckState() override {}
};

class TRadioWidget : public QRadioButton {
 public:
  // Qt's auto-exclusion would uncheck siblings by itself and refuse to uncheck the group's checked
  // button, so a widget could come to disagree with its control's checked_.
  TRadioWidget() { setAutoExclusive(false); }

 protected:
  void nextCheckState() override {}
};

// An edit selects its whole text when the focus arrives by keyboard or from code, as the
// platform's edits do; a mouse press places the cursor instead.
class TEditWidget : public QLineEdit {
 protected:
  void focusInEvent(QFocusEvent* event) override {
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    // Coming back from another window or from a closed popup, such as the context menu, keeps the
    // caret and selection the user had.
    if (reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason &&
        reason != Qt::PopupFocusReason)
      selectAll();
  }

  // The edit's own menu, whose commands go the way of their keys (a paste is filtered).
  void contextMenuEvent(QContextMenuEvent* event) override {
    TCustomEdit* edit = Edit();
    if (!edit) {
      QLineEdit::contextMenuEvent(event);
      return;
    }
    auto* menu = new QMenu(this);
    // popup() returns while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool writable = !isReadOnly();
    const auto add = [menu](const char* name, const QString& text, QKeySequence::StandardKey key,
                            bool enabled, const std::function<void()>& command) {
      QAction* action = menu->addAction(text);
      action->setObjectName(QLatin1String(name));
      action->setShortcut(key);
      action->setEnabled(enabled);
      // The handler keeps its own copy of the command, because the parameter is gone by the time
      // the user chooses. With the action as context, the connection ends with the menu.
      QObject::connect(action, &QAction::triggered, action,
                       [command] { RunEventHandler(command); });
    };
    // Asks BeginUserEdit when the command is chosen, not when the menu opens, since the edit may
    // have stopped accepting changes in between.
    const auto changing = [this, edit](void (QLineEdit::*command)()) {
      return [this, edit, command] {
        if (edit->BeginUserEdit()) (this->*command)();
      };
    };
    add("edit-undo", QStringLiteral("&Desfazer"), QKeySequence::Undo, writable && isUndoAvailable(),
        changing(&QLineEdit::undo));
    add("edit-redo", QStringLiteral("&Refazer"), QKeySequence::Redo, writable && isRedoAvailable(),
        changing(&QLineEdit::redo));
    menu->addSeparator();
    add("edit-cut", QStringLiteral("Recor&tar"), QKeySequence::Cut, writable && hasSelectedText(),
        changing(&QLineEdit::cut));
    add("edit-copy", QStringLiteral("&Copiar"), QKeySequence::Copy, hasSelectedText(),
        [this] { copy(); });
    // The clipboard is read again on choosing, so the text pasted is the one it holds then.
    // PasteText makes its own read-only check.
    add("edit-paste", QStringLiteral("Co&lar"), QKeySequence::Paste,
        writable && !QGuiApplication::clipboard()->text().isEmpty(),
        [edit] { edit->PasteText(QGuiApplication::clipboard()->text(QClipboard::Clipboard)); });
    add("edit-delete", QStringLiteral("E&xcluir"), QKeySequence::Delete,
        writable && hasSelectedText(), changing(&QLineEdit::del));
    menu->addSeparator();
    add("select-all", QStringLiteral("Selecionar &tudo"), QKeySequence::SelectAll,
        !text().isEmpty() && selectedText() != text(), [this] { selectAll(); });
    menu->popup(event->globalPos());
  }

  void dropEvent(QDropEvent* event) override {
    TCustomEdit* edit = Edit();
    if (!edit || event->source() == this || !event->mimeData()->hasText()) {
      QLineEdit::dropEvent(event);  // text moved within the edit has been filtered already
      return;
    }
    event->acceptProposedAction();
    // Moving the caret also clears the selection, so the dropped text is inserted at the drop
    // point and replaces nothing.
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    const QString text = event->mimeData()->text();
    RunEventHandler([edit, &text] { edit->PasteText(text); });
  }

  // The middle button pastes the selection of the window system, filtered.
  void mouseReleaseEvent(QMouseEvent* event) override {
    TCustomEdit* edit = Edit();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!edit || event->button() != Qt::MiddleButton || !clipboard->supportsSelection()) {
      QLineEdit::mouseReleaseEvent(event);
      return;
    }
    // A release outside the edit pastes nothing. The event is not passed on in either case, as
    // QLineEdit would paste the selection unfiltered.
    if (!isReadOnly() && rect().contains(event->position().toPoint())) {
      // Without this, the insert in PasteText would replace the selected text.
      deselect();
      const QString text = clipboard->text(QClipboard::Selection);
      RunEventHandler([edit, &text] { edit->PasteText(text); });
    }
  }

 private:
  // Null when the widget has no TCustomEdit behind it; the event handlers then fall back to Qt's
  // behaviour.
  TCustomEdit* Edit() { return dynamic_cast<TCustomEdit*>(TControl::FromWidget(this)); }
};

Qt::Alignment QtAlignment(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify:
      return Qt::AlignRight | Qt::AlignTop;
    case taCenter:
      return Qt::AlignHCenter | Qt::AlignTop;
    default:
      return Qt::AlignLeft | Qt::AlignTop;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TLabel

TLabel::TLabel(TComponent* owner) : TControl(owner, new QLabel) {
  Label()->setAlignment(QtAlignment(alignment_));
  // Qt would otherwise guess the format and render a caption that looks like markup as rich text.
  Label()->setTextFormat(Qt::PlainText);
  SetBounds(0, 0, 65, 13);
}

QLabel* TLabel::Label() const {
  return static_cast<QLabel*>(widget_.data());
}

// The flag also changes the answer of FixedSizeCaption, so the font is applied again first;
// AdjustSize then measures with the font that will be drawn.
void TLabel::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  ApplyFittedFont();
  AdjustSize();
}

bool TLabel::FixedSizeCaption() const {
  return !autoSize_;
}

void TLabel::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  Label()->setAlignment(QtAlignment(alignment));
}

void TLabel::ApplyCaption() {
  Label()->setText(Caption());
  AdjustSize();
}

void TLabel::ApplyFont() {
  TControl::ApplyFont();
  AdjustSize();
}

void TLabel::ApplyColor() {
  // A label paints its own background only when given a colour of its own.
  TControl::ApplyColor();
  widget_->setAutoFillBackground(true);
}

// Keeps the top left corner whatever the alignment: a label at Left 10 whose hint grows from 40 to
// 60 now ends at 70 instead of 50.
void TLabel::AdjustSize() {
  if (!autoSize_) return;
  const QSize hint = Label()->sizeHint();
  SetBounds(Left(), Top(), hint.width(), hint.height());
}

// ---------------------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner, new TEditWidget) {
  SetColor(clWindow);
  SetBounds(0, 0, 121, 21);
  QObject::connect(LineEdit(), &QLineEdit::textChanged, LineEdit(), [this] {
    // textChanged comes for setText as well as for the user's input; writing_ filters out the
    // former, which SetText reports itself.
    if (!writing_) RunEventHandler([this] { UserChangedText(); });
  });
}

QLineEdit* TCustomEdit::LineEdit() const {
  return static_cast<QLineEdit*>(widget_.data());
}

QString TCustomEdit::Text() const {
  return LineEdit()->text();
}

// Equal text returns early and runs no OnChange. Change is called here and not from the signal, so
// that a handler's exception leaves through SetText instead of passing through Qt's signal code.
void TCustomEdit::SetText(const QString& text) {
  if (text == Text()) return;
  WriteText(text);
  Change();
}

// setText emits textChanged before it returns, so the flag need only span this call. It also
// clears the undo history: the user cannot undo back past text written here.
void TCustomEdit::WriteText(const QString& text) {
  writing_ = true;
  LineEdit()->setText(text);
  writing_ = false;
}

bool TCustomEdit::ReadOnly() const {
  return LineEdit()->isReadOnly();
}
void TCustomEdit::SetReadOnly(bool readOnly) {
  LineEdit()->setReadOnly(readOnly);
}
void TCustomEdit::SelectAll() {
  LineEdit()->selectAll();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::UserChangedText() {
  Change();
}

// The limit is tested last, on the key that the base class leaves; a null key means the character
// is discarded.
void TCustomEdit::KeyPress(QChar& key) {
  TWinControl::KeyPress(key);
  LimitTyping(key);
}

// Filters the whole text first and inserts it in one step, so a paste raises a single text change.
// KeyPress may replace a character as well as discard it.
void TCustomEdit::PasteText(const QString& text) {
  if (ReadOnly()) return;
  QString accepted;
  for (const QChar typed : text) {
    // Line breaks and tabs are not text of one line; a mask takes only what fits it.
    if (typed.unicode() < 32 || !TakesCharacter(typed)) continue;
    QChar key = typed;
    KeyPress(key);
    if (!key.isNull()) accepted += key;
  }
  // The loop inserts nothing, so LimitTyping measured each character against the same old length
  // and the total must be cut here. With a limit of 10 and 8 characters of which 3 are selected, 5
  // are kept, so a paste of 7 loses its last 2.
  const int limit = EffectiveMaxLength();
  if (limit > 0) {
    const qsizetype kept = LineEdit()->text().size() - LineEdit()->selectedText().size();
    accepted.truncate(std::max<qsizetype>(0, limit - kept));
  }
  // insert() deletes the selection even when given an empty string, so a paste that was filtered
  // away must not reach it.
  if (!accepted.isEmpty()) LineEdit()->insert(accepted);
}

// A recognised key returns true even when there is nothing to cut or undo, or the edit is
// read-only, so the caller does not go on to treat it as typing.
bool TCustomEdit::EditingCommand(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    PasteText(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
    return true;
  }
  const bool changes = event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo) ||
                       event->matches(QKeySequence::Redo);
  if (changes) {
    const bool possible = event->matches(QKeySequence::Cut)    ? LineEdit()->hasSelectedText()
                          : event->matches(QKeySequence::Undo) ? LineEdit()->isUndoAvailable()
                                                               : LineEdit()->isRedoAvailable();
    // BeginUserEdit is asked last, so an override does not run for a command that would change
    // nothing.
    if (possible && BeginUserEdit()) {
      if (event->matches(QKeySequence::Cut))
        LineEdit()->cut();
      else if (event->matches(QKeySequence::Undo))
        LineEdit()->undo();
      else
        LineEdit()->redo();
    }
    return true;
  }
  if (event->matches(QKeySequence::Copy)) {
    LineEdit()->copy();
    return true;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    LineEdit()->selectAll();
    return true;
  }
  return false;
}

// Selected text is not counted, as typing replaces it: with limit 5 and "abcde" a key is
// discarded, but with "cd" selected 3 are kept and it passes. Codes below 32, such as Backspace,
// pass even at the limit, or a full edit could not be shortened.
void TCustomEdit::LimitTyping(QChar& key) const {
  const int limit = EffectiveMaxLength();
  if (key.isNull() || key.unicode() < 32 || limit <= 0 || ReadOnly()) return;
  const qsizetype kept = LineEdit()->text().size() - LineEdit()->selectedText().size();
  if (kept >= limit) key = QChar();
}

TEdit::TEdit(TComponent* owner) : TCustomEdit(owner) {}

// ---------------------------------------------------------------------------------------
// TGroupBox

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner, new QGroupBox) {
  widget_->setFocusPolicy(Qt::NoFocus);
  SetTabStop(false);
  SetBounds(0, 0, 185, 105);
}

void TGroupBox::ApplyCaption() {
  static_cast<QGroupBox*>(widget_.data())->setTitle(Caption());
}

// ---------------------------------------------------------------------------------------
// TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner, new TCheckWidget) {
  SetBounds(0, 0, 97, 17);
  // clicked is emitted for a user's click but not by setCheckState, so ShowState does not lead
  // back into Toggle.
  QObject::connect(Box(), &QAbstractButton::clicked, Box(),
                   [this] { RunEventHandler([this] { Toggle(); }); });
}

QCheckBox* TCheckBox::Box() const {
  return static_cast<QCheckBox*>(widget_.data());
}

// The new state is stored and shown before Click, so a handler that reads State sees the new
// value.
void TCheckBox::SetState(TCheckBoxState state) {
  if (state == state_) return;
  ShowState(state);
  Click();
}

void TCheckBox::ShowState(TCheckBoxState state) {
  state_ = state;
  // Grey set from code needs the third state even without AllowGrayed; the next state that is not
  // grey takes it away again.
  Box()->setTristate(allowGrayed_ || state == cbGrayed);
  Box()->setCheckState(state == cbChecked  ? Qt::Checked
                       : state == cbGrayed ? Qt::PartiallyChecked
                                           : Qt::Unchecked);
}

void TCheckBox::SetAllowGrayed(bool allow) {
  allowGrayed_ = allow;
  Box()->setTristate(allow || state_ == cbGrayed);
}

// The cycle is unchecked, checked, then grey if allowed, then unchecked. Grey leads to unchecked
// even when AllowGrayed is off, so a user can leave it but not return.
void TCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked:
      SetState(cbChecked);
      break;
    case cbChecked:
      SetState(allowGrayed_ ? cbGrayed : cbUnchecked);
      break;
    case cbGrayed:
      SetState(cbUnchecked);
      break;
  }
}

void TCheckBox::ApplyCaption() {
  Box()->setText(Caption());
}

// ---------------------------------------------------------------------------------------
// TRadioButton

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner, new TRadioWidget) {
  SetBounds(0, 0, 113, 17);
  QObject::connect(Button(), &QAbstractButton::clicked, Button(),
                   [this] { RunEventHandler([this] { SetChecked(true); }); });
}

QRadioButton* TRadioButton::Button() const {
  return static_cast<QRadioButton*>(widget_.data());
}

// With A checked and B clicked, B stores true, then calls A.SetChecked(false), which returns
// before the sibling loop, so the recursion is one level deep and A runs no Click. B's Click comes
// last, when its handler finds A already cleared. Without a parent there is no group to clear.
void TRadioButton::SetChecked(bool checked) {
  if (checked == checked_) return;
  checked_ = checked;
  Button()->setChecked(checked);
  if (!checked) return;
  if (TWinControl* parent = Parent()) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
      auto* sibling = dynamic_cast<TRadioButton*>(parent->Controls(i));
      if (sibling && sibling != this) sibling->SetChecked(false);
    }
  }
  Click();
}

void TRadioButton::SelectedByArrowKey() {
  SetChecked(true);
}

void TRadioButton::ApplyCaption() {
  Button()->setText(Caption());
}
