#include "vcl/FocusEngine.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <exception>

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace {

TWinControl* WinControlOf(QWidget* widget) {
  TControl* control = TControl::FromWidget(widget);
  while (control && !dynamic_cast<TWinControl*>(control)) control = control->Parent();
  return static_cast<TWinControl*>(control);
}

bool IsArrow(quint16 key) {
  return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
}

// The character a key types, as the platform's key-press event sees it: control characters
// for Ctrl+letter, Backspace, Enter and Esc; none for Tab, Delete and keys that type nothing.
QChar TypedChar(const QKeyEvent* event) {
  const int key = event->key();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete) return QChar();
  if (modifiers & Qt::AltModifier) return QChar();
  if ((modifiers & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
    return QChar(static_cast<char16_t>(key - Qt::Key_A + 1));
  switch (key) {
    case Qt::Key_Backspace:
      return QChar(static_cast<char16_t>(8));
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return QChar(static_cast<char16_t>(13));
    case Qt::Key_Escape:
      return QChar(static_cast<char16_t>(27));
    default:
      break;
  }
  const QString text = event->text();
  if (text.isEmpty() || text.at(0).unicode() == 0x7f) return QChar();
  if (modifiers & Qt::ControlModifier) return QChar();
  return text.at(0);
}

int QtKeyForChar(QChar ch) {
  switch (ch.unicode()) {
    case 8:
      return Qt::Key_Backspace;
    case 13:
      return Qt::Key_Return;
    case 27:
      return Qt::Key_Escape;
    default:
      break;
  }
  if (ch.unicode() < 32) return Qt::Key_unknown;
  const QChar upper = ch.toUpper();
  return upper.unicode() < 0x100 ? int(upper.unicode()) : int(Qt::Key_unknown);
}

void Report(const std::exception_ptr& error) {
  if (error) RunEventHandler([&error] { std::rethrow_exception(error); });
}

}  // namespace

TFocusEngine::TFocusEngine(QObject* parent) : QObject(parent) {}

void TFocusEngine::Install() {
  static QPointer<TFocusEngine> installed;
  if (installed || !qApp) return;
  installed = new TFocusEngine(qApp);
  qApp->installEventFilter(installed);
  QObject::connect(
      qApp, &QApplication::focusChanged, installed.data(),
      [engine = installed.data()](QWidget*, QWidget* now) { engine->FocusChanged(now); });
}

bool TFocusEngine::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (watched->isWidgetType())
        return MousePress(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
      break;
    case QEvent::KeyPress:
      if (watched->isWidgetType())
        return Key(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

// A press on a control that takes the focus moves the form's active control first; when an
// exit event refuses the move, the press goes no further (a refused check box does not
// toggle).
bool TFocusEngine::MousePress(QWidget* widget, QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return false;
  auto* target = dynamic_cast<TWinControl*>(TControl::FromWidget(widget));
  if (!target || !target->TakesClickFocus() || !target->CanFocus()) return false;
  TCustomForm* form = target->ParentForm();
  if (!form || form->tearingDown_ || form->Destroying()) return false;
  if (form->activeControl_ == target && form->focusedControl_ == target) {
    form->SyncQtFocus(Qt::MouseFocusReason);
    return false;
  }
  std::exception_ptr error;
  try {
    form->FocusControl(target);
  } catch (...) {
    error = std::current_exception();
  }
  const bool refused = error || form->activeControl_ != target;
  form->SyncQtFocus(refused ? Qt::OtherFocusReason : Qt::MouseFocusReason);
  Report(error);
  return refused;
}

bool TFocusEngine::Key(QWidget* widget, QKeyEvent* event) {
  if (passthrough_.contains(event)) return false;
  TWinControl* control = WinControlOf(widget);
  if (!control) return false;
  TCustomForm* form = control->ParentForm();
  if (!form || form->tearingDown_ || form->Destroying()) return false;
  std::exception_ptr error;
  bool swallow = true;
  try {
    swallow = RouteKey(form, control, widget, event);
  } catch (...) {
    error = std::current_exception();
  }
  Report(error);
  if (swallow) event->accept();
  return swallow;
}

// The platform's order: Tab and the arrow keys of controls that do not use them move the
// focus; every other key goes to the form's key-down handler (key preview), then to the
// control's; the character it types then goes to the form's key-press handler, then to the
// control's, and reaches the widget only if neither discarded it.
bool TFocusEngine::RouteKey(TCustomForm* form, TWinControl* control, QWidget* widget,
                            QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  const TShiftState shift = ShiftStateFromQt(modifiers);
  quint16 key = VirtualKeyFromQt(event->key(), modifiers);
  const bool plain = !(shift & (ssCtrl | ssAlt));

  if (key == VK_TAB && plain) {
    const bool forward = event->key() == Qt::Key_Tab && !(shift & ssShift);
    TWinControl* current = form->activeControl_;
    TWinControl* next = form->FindNextControl(current, forward, true, false);
    try {
      if (next) next->SetFocus();
    } catch (...) {
      form->SyncQtFocus(Qt::OtherFocusReason);
      throw;
    }
    form->SyncQtFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  if (IsArrow(key) && plain && control != form && !control->WantsArrows() && control->Parent()) {
    const bool forward = key == VK_RIGHT || key == VK_DOWN;
    TWinControl* next = control->Parent()->FindNextControl(control, forward, false, true);
    if (next && next != control) {
      try {
        next->SetFocus();
      } catch (...) {
        form->SyncQtFocus(Qt::OtherFocusReason);
        throw;
      }
      if (form->activeControl_ == next) next->SelectedByArrowKey();
    }
    return true;
  }

  QPointer<QWidget> alive(widget);
  if (key != 0) {
    if (form->keyPreview_ && control != form) form->KeyDown(key, shift);
    if (!alive) return true;
    if (key != 0) control->KeyDown(key, shift);
    if (!alive) return true;
    // An editing command of an edit is no typed character: no key-press filter sees it.
    if (auto* edit = dynamic_cast<TCustomEdit*>(control); edit && key != 0)
      if (edit->EditingCommand(event)) return true;
  }
  const QChar typed = TypedChar(event);
  QChar ch = typed;
  if (!typed.isNull()) {
    if (form->keyPreview_ && control != form) form->KeyPress(ch);
    if (!alive) return true;
    if (!ch.isNull()) control->KeyPress(ch);
    if (!alive) return true;
  }
  if (typed.isNull() ? key == 0 : ch.isNull()) return true;
  if (!typed.isNull() && ch != typed) {
    const Qt::KeyboardModifiers kept =
        ch.unicode() >= 32 ? (modifiers & ~(Qt::ControlModifier | Qt::AltModifier)) : modifiers;
    QKeyEvent replaced(event->type(), QtKeyForChar(ch), kept, QString(ch), event->isAutoRepeat(),
                       static_cast<quint16>(event->count()));
    Deliver(widget, &replaced);
  } else {
    // A key with Alt or Ctrl held is no text (an accelerator that no menu took, a shortcut):
    // the widget gets it without the letter that X11 gives such a key, so no edit inserts it.
    const bool textless = modifiers & (Qt::ControlModifier | Qt::AltModifier);
    QKeyEvent copy(event->type(), event->key(), modifiers, event->nativeScanCode(),
                   event->nativeVirtualKey(), event->nativeModifiers(),
                   textless ? QString() : event->text(), event->isAutoRepeat(),
                   static_cast<quint16>(event->count()));
    Deliver(widget, &copy);
  }
  return true;
}

// The copy goes to the widget and, when the widget ignores it, up its parents as Qt does;
// the original counts as handled so that Qt does not route it a second time.
void TFocusEngine::Deliver(QWidget* widget, QKeyEvent* event) {
  passthrough_.insert(event);
  QCoreApplication::sendEvent(widget, event);
  passthrough_.remove(event);
}

// A focus move that Qt made on its own (window activation, a widget hidden, a focus set
// outside this layer) becomes a move of the form's active control.
void TFocusEngine::FocusChanged(QWidget* now) {
  if (!now) return;
  // The style draws the focus frame of buttons, check boxes and radio buttons only in windows
  // where the keyboard moved the focus, and Tab does not go through Qt's own focus handling
  // here: the focus shows in every window however it arrived (Tab, a click, a dialog opening).
  now->window()->setAttribute(Qt::WA_KeyboardFocusChange);
  if (focusDepth_ > 2) return;
  TWinControl* control = WinControlOf(now);
  if (!control) return;
  TCustomForm* form = control->ParentForm();
  if (!form || form->tearingDown_ || form->Destroying()) return;
  TWinControl* wanted = control == form ? nullptr : control;
  if (form->activeControl_ == wanted && form->focusedControl_ == control) return;
  if (control != form && !control->CanFocus()) return;
  ++focusDepth_;
  std::exception_ptr error;
  try {
    form->FocusControl(control);
  } catch (...) {
    error = std::current_exception();
  }
  form->SyncQtFocus(Qt::OtherFocusReason);
  --focusDepth_;
  Report(error);
}
