/*
 * Couples a tree of controls to Qt widgets and keeps bounds, fonts, hints, visibility, alignment
 * and tab order in step between the two. Each control stores its own settings and pushes them to
 * its widget. SetParent applies them again, since a control can be set up before it has a parent.
 * Font and hint changes run down the tree, while focus questions run up to the form at its root.
 * The flags aligning_ and applyingParentFont_ tell changes made by this code from those made by
 * callers.
 */
#include "vcl/Controls.h"

#include <QApplication>
#include <QEvent>
#include <QVariant>
#include <algorithm>

#include "vcl/Forms.h"

namespace {

// The widget property that holds a pointer back to its control, written by BindWidget and read by
// FromWidget.
const char* const kControlProperty = "vclControl";

// Re-aligns a container's children when its client widget is resized.
class TResizeWatcher : public QObject {
 public:
  // The parent is the client widget, so Qt deletes the watcher together with the widget it
  // watches.
  TResizeWatcher(TWinControl* control, QObject* parent) : QObject(parent), control_(control) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) control_->AlignControls();
    return QObject::eventFilter(watched, event);
  }

 private:
  TWinControl* control_;
};

}  // namespace

quint16 VirtualKeyFromQt(int key, Qt::KeyboardModifiers modifiers) {
  // Qt's codes for digits and letters are their ASCII codes, which are also the virtual key codes,
  // so they pass through unchanged. On the keypad, 7 becomes VK_NUMPAD0 + 7.
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    if (modifiers & Qt::KeypadModifier) return VK_NUMPAD0 + (key - Qt::Key_0);
    return static_cast<quint16>(key);
  }
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<quint16>(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own. Both give VK_TAB, and the direction has to be read
    // from the shift state.
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    case Qt::Key_Pause:
      return VK_PAUSE;
    case Qt::Key_CapsLock:
      return VK_CAPITAL;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Insert:
      return VK_INSERT;
    case Qt::Key_Delete:
      return VK_DELETE;
    case Qt::Key_Asterisk:
      // Off the keypad an asterisk has no code here and gives 0, like an unknown key.
      return (modifiers & Qt::KeypadModifier) ? VK_MULTIPLY : 0;
    case Qt::Key_Plus:
      // Off the keypad, plus gives the same 187 as the equals key, so the code alone does not tell
      // them apart.
      return (modifiers & Qt::KeypadModifier) ? VK_ADD : 187;
    case Qt::Key_Minus:
      return (modifiers & Qt::KeypadModifier) ? VK_SUBTRACT : 189;
    case Qt::Key_Period:
      return (modifiers & Qt::KeypadModifier) ? VK_DECIMAL : 190;
    case Qt::Key_Slash:
      return (modifiers & Qt::KeypadModifier) ? VK_DIVIDE : 191;
    case Qt::Key_Comma:
      return 188;
    case Qt::Key_Semicolon:
      return 186;
    case Qt::Key_Equal:
      return 187;
    default:
      return 0;
  }
}

TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState shift;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::AltModifier) shift |= ssAlt;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  if (buttons & Qt::LeftButton) shift |= ssLeft;
  if (buttons & Qt::RightButton) shift |= ssRight;
  if (buttons & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

// ---------------------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* owner, QWidget* widget) : TComponent(owner), widget_(widget) {
  BindWidget();
  // A font change from outside ends the link to the parent's font, while one copied from the
  // parent keeps it. Either way the change is offered to the children, and those still linked take
  // it over.
  font_.OnChange = [this] {
    if (!applyingParentFont_) parentFont_ = false;
    ApplyFont();
    if (auto* container = dynamic_cast<TWinControl*>(this))
      for (TControl* child : container->controls_) child->ParentFontChanged();
  };
  ApplyFont();
}

TControl::~TControl() {
  // By now the TWinControl part of the object is gone, so RemoveControl no longer sees a windowed
  // control and does not tell the form. That is why ~TWinControl calls ControlRemoving itself.
  if (parent_) parent_->RemoveControl(this);
  if (widget_) {
    // Cleared first, so that FromWidget cannot return this half-destroyed control while the widget
    // is being deleted.
    widget_->setProperty(kControlProperty, QVariant());
    delete widget_.data();
  }
}

void TControl::BindWidget() {
  // Stored as a TControl pointer, the very type FromWidget casts back to. A void pointer made from
  // another base or subclass might not convert back correctly.
  widget_->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
  widget_->setAttribute(Qt::WA_DeleteOnClose, false);
  // Qt does not show an explicitly hidden widget along with its parent, so the control stays
  // unseen until ApplyVisibility shows it.
  widget_->hide();
}

TControl* TControl::FromWidget(const QWidget* widget) {
  // Walking up lets an inner widget, such as the viewport of a scroll area, lead to the control
  // around it. The result is null if no ancestor belongs to a control.
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant value = w->property(kControlProperty);
    if (value.isValid()) return static_cast<TControl*>(value.value<void*>());
  }
  return nullptr;
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // The old parent must let go while parent_ still points to it, so that its form hears of the
  // removal.
  if (parent_) parent_->RemoveControl(this);
  parent_ = parent;
  if (!parent_) {
    widget_->hide();
    widget_->setParent(nullptr);
    return;
  }
  parent_->InsertControl(this);
  widget_->setParent(parent_->ClientWidget());
  // Qt moves a widget to (0, 0) when its parent changes, so the stored bounds are set again.
  widget_->setGeometry(left_, top_, width_, height_);
  ParentFontChanged();
  ApplyHint();
  ApplyVisibility();
  if (align_ != alNone) parent_->AlignControls();
}

TCustomForm* TControl::ParentForm() const {
  const TControl* control = this;
  while (control->parent_) control = control->parent_;
  // Only the topmost ancestor is considered: the result is null for a tree not rooted in a form,
  // and the outer form for a form placed inside another.
  return dynamic_cast<TCustomForm*>(const_cast<TControl*>(control));
}

void TControl::SetBounds(int left, int top, int width, int height) {
  const int oldWidth = width_;
  left_ = left;
  top_ = top;
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  widget_->setGeometry(left_, top_, width_, height_);
  if (width_ != oldWidth && FixedSizeCaption()) ApplyFittedFont();
  // AlignControls places its children through this method, so the parent is not asked to align
  // again while it is already doing so.
  if (parent_ && align_ != alNone && !parent_->aligning_) parent_->AlignControls();
  if (auto* container = dynamic_cast<TWinControl*>(this)) container->AlignControls();
}

void TControl::SetAlign(TAlign align) {
  if (align == align_) return;
  align_ = align;
  if (parent_) parent_->AlignControls();
}

void TControl::SetCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  ApplyCaption();
  if (FixedSizeCaption()) ApplyFittedFont();
}

void TControl::SetHint(const QString& hint) {
  hint_ = hint;
  ApplyHint();
}

void TControl::SetShowHint(bool show) {
  showHint_ = show;
  parentShowHint_ = false;
  ApplyHint();
}

void TControl::SetParentShowHint(bool parentShowHint) {
  // Takes over the parent's value when the link is cut, so the hint stays shown or hidden as it
  // was.
  if (!parentShowHint && parentShowHint_ && parent_) showHint_ = parent_->ShowHint();
  parentShowHint_ = parentShowHint;
  ApplyHint();
}

void TControl::ApplyHint() {
  // ShowHint on the parent stands for the whole chain only if it resolves its own link, while the
  // children below are refreshed after each change here.
  const bool show = (parentShowHint_ && parent_) ? parent_->ShowHint() : showHint_;
  widget_->setToolTip(show ? hint_ : QString());
  if (auto* container = dynamic_cast<TWinControl*>(this))
    for (TControl* child : container->controls_) child->ApplyHint();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  // The form is told before the flag changes, while this control still counts as enabled.
  // SetVisible keeps the same order.
  if (!enabled) LosingFocusability();
  enabled_ = enabled;
  widget_->setEnabled(enabled);
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  if (!visible) LosingFocusability();
  visible_ = visible;
  ApplyVisibility();
}

void TControl::ApplyVisibility() {
  // A widget without a parent would show as a window of its own.
  if (widget_->parentWidget()) widget_->setVisible(visible_);
}

// The root answers with the real state of its widget, and the controls below it add their own
// flags on the way up.
bool TControl::Showing() const {
  if (!parent_) return widget_->isVisible();
  return visible_ && parent_->Showing();
}

void TControl::BringToFront() {
  widget_->raise();
}

void TControl::SetColor(TColor color) {
  color_ = color;
  ApplyColor();
}

void TControl::ApplyColor() {
  QPalette palette = widget_->palette();
  palette.setColor(ColorRole(), ColorToQColor(color_));
  widget_->setPalette(palette);
}

void TControl::ApplyFittedFont() {
  // Starts again from the unstretched font, so a control that has become wider gets its normal
  // lettering back.
  QFont font = font_.ToQFont();
  widget_->setFont(font);
  if (!FixedSizeCaption() || caption_.isEmpty()) return;
  // The widget's own size hint says how wide the caption draws, indicator and margins included.
  const int natural = widget_->sizeHint().width();
  if (natural <= width_) return;
  constexpr int kNarrowest = 80;
  // The ratio is only a starting point, because margins and indicator do not shrink with the text.
  // With 20 pixels of these and 100 of text in a width of 108, it starts at 90, which still needs
  // about 110, and goes down to 88. A caption that does not fit at 80 stays at 80.
  for (int stretch = std::clamp(100 * width_ / natural, kNarrowest, 99); stretch >= kNarrowest;
       --stretch) {
    font.setStretch(stretch);
    widget_->setFont(font);
    if (widget_->sizeHint().width() <= width_) return;
  }
}

void TControl::ApplyFont() {
  ApplyFittedFont();
  QPalette palette = widget_->palette();
  const QPalette defaults = QApplication::palette(widget_);
  // Only the active and inactive groups: a disabled control keeps drawing its text grey.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    // Widgets of different kinds draw their text with different roles, so the three are set
    // together. The colour clWindowText means no colour of its own and restores the application's
    // default.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      palette.setColor(group, role,
                       font_.Color() == clWindowText ? defaults.color(group, role)
                                                     : ColorToQColor(font_.Color()));
    }
  }
  widget_->setPalette(palette);
}

void TControl::SetParentFont(bool parentFont) {
  parentFont_ = parentFont;
  ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!parentFont_ || !parent_) return;
  // Without the flag, the OnChange handler would take the copied font for a caller's choice and
  // cut the link to the parent.
  applyingParentFont_ = true;
  font_.Assign(parent_->Font());
  applyingParentFont_ = false;
}

void TControl::ApplyCaption() {}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

// ---------------------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* owner, QWidget* widget) : TControl(owner, widget) {
  widget->setFocusPolicy(Qt::TabFocus);
}

TWinControl::~TWinControl() {
  // The children go first, while this object can still serve the RemoveControl calls from their
  // destructors.
  DestroyChildControls();
  TCustomForm* form = ParentForm();
  if (form && form != static_cast<TControl*>(this)) form->ControlRemoving(this);
}

// Frees the children whoever owns them. The loop ends because each child takes itself off the list
// as it is destroyed.
void TWinControl::DestroyChildControls() {
  while (!controls_.isEmpty()) controls_.last()->Free();
}

void TWinControl::InsertControl(TControl* control) {
  controls_.append(control);
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    win->placement_ = nextPlacement_++;
    // Without an order of its own, a control goes after its highest sibling: after 0, 1 and 5 it
    // gets 6. An order set through SetTabOrder is kept even if a sibling has the same one, and
    // placement_ then decides.
    if (!win->tabOrderSet_) {
      int next = 0;
      for (TControl* sibling : controls_)
        if (auto* other = dynamic_cast<TWinControl*>(sibling); other && other != win)
          next = std::max(next, other->tabOrder_ + 1);
      win->tabOrder_ = next;
    }
  }
}

void TWinControl::RemoveControl(TControl* control) {
  if (auto* win = dynamic_cast<TWinControl*>(control)) {
    TCustomForm* form = ParentForm();
    if (form) form->ControlRemoving(win);
  }
  controls_.removeOne(control);
}

// A control contains itself, and null is contained in nothing.
bool TWinControl::ContainsControl(const TControl* control) const {
  for (const TControl* c = control; c; c = c->Parent())
    if (c == this) return true;
  return false;
}

void TWinControl::SetTabOrder(int order) {
  tabOrder_ = order;
  tabOrderSet_ = true;
}

void TWinControl::SetTabStop(bool tabStop) {
  tabStop_ = tabStop;
}

bool TWinControl::CanFocus() const {
  const TCustomForm* form = ParentForm();
  if (!form) return false;
  // The walk stops below the form, so a hidden or disabled form does not count here. SetFocus
  // checks separately that the form is showing.
  for (const TControl* c = this; c && c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

bool TWinControl::Focused() const {
  return widget_ && widget_->hasFocus();
}

void TWinControl::SetFocus() {
  TCustomForm* form = ParentForm();
  if (!form || !CanFocus() || !form->Showing()) return;
  form->FocusControl(this);
  // Qt's focus follows only if the form really made this control the active one.
  if (form->ActiveControl() == this) widget_->setFocus(Qt::OtherFocusReason);
}

QList<TWinControl*> TWinControl::TabOrderList() const {
  QList<TWinControl*> children;
  for (TControl* control : controls_)
    if (auto* win = dynamic_cast<TWinControl*>(control)) children.append(win);
  std::stable_sort(children.begin(), children.end(), [](TWinControl* a, TWinControl* b) {
    return a->tabOrder_ != b->tabOrder_ ? a->tabOrder_ < b->tabOrder_
                                        : a->placement_ < b->placement_;
  });
  QList<TWinControl*> list;
  // Depth first: a container comes right before its own descendants, and its next sibling follows
  // after them.
  for (TWinControl* child : children) {
    list.append(child);
    list.append(child->TabOrderList());
  }
  return list;
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop,
                                          bool checkParent) const {
  const QList<TWinControl*> list = TabOrderList();
  const int count = static_cast<int>(list.size());
  if (count == 0) return nullptr;
  int start = static_cast<int>(list.indexOf(current));
  // If current is null or not in the list, the search starts just outside it: the first step
  // forward lands on index 0, the first step backward on the last one.
  if (start < 0) start = forward ? count - 1 : 0;
  int i = start;
  // The start is tested last, so current itself is returned if nothing else qualifies. With three
  // entries and start 1, going forward tries 2, 0 and 1.
  do {
    i = forward ? (i + 1) % count : (i + count - 1) % count;
    TWinControl* candidate = list.at(i);
    if (candidate->CanFocus() && (!checkTabStop || candidate->TabStop()) &&
        (!checkParent || candidate->Parent() == this))
      return candidate;
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
  // When tab stops are ignored, the search is limited to direct children, hence the negated flag
  // as the last argument.
  if (TWinControl* next = FindNextControl(current, forward, checkTabStop, !checkTabStop))
    next->SetFocus();
}

void TWinControl::AlignControls() {
  // Placing a child can resize widgets and lead back here, and a nested pass would work on
  // half-finished bounds.
  if (aligning_) return;
  bool any = false;
  for (TControl* child : controls_) any = any || child->align_ != alNone;
  if (!any) return;
  // Installed once, and only for containers that have an aligned child.
  if (!resizeWatcher_) {
    resizeWatcher_ = new TResizeWatcher(this, ClientWidget());
    ClientWidget()->installEventFilter(resizeWatcher_);
  }
  aligning_ = true;
  QRect rest = ClientWidget()->rect();
  // Top and bottom take the full width before left and right share what remains, whatever the
  // order of the children. In 200 by 100, a top child 20 high and a left child 50 wide leave the
  // client child 150 by 80 at (50, 20).
  for (TAlign pass : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* child : controls_) {
      // Hidden children take up no space.
      if (child->align_ != pass || !child->visible_) continue;
      switch (pass) {
        case alTop:
          child->SetBounds(rest.left(), rest.top(), rest.width(), child->height_);
          rest.setTop(rest.top() + child->height_);
          break;
        case alBottom:
          // QRect's bottom is the last row inside it, hence the + 1. With a height of 100 it is
          // 99, so a child 20 high starts at 80 and the rest then ends at 79. The right edge works
          // the same way.
          child->SetBounds(rest.left(), rest.bottom() + 1 - child->height_, rest.width(),
                           child->height_);
          rest.setBottom(rest.bottom() - child->height_);
          break;
        case alLeft:
          child->SetBounds(rest.left(), rest.top(), child->width_, rest.height());
          rest.setLeft(rest.left() + child->width_);
          break;
        case alRight:
          child->SetBounds(rest.right() + 1 - child->width_, rest.top(), child->width_,
                           rest.height());
          rest.setRight(rest.right() - child->width_);
          break;
        default:
          // The rest is not reduced, so several client children lie on top of each other.
          child->SetBounds(rest.left(), rest.top(), rest.width(), rest.height());
          break;
      }
    }
  }
  aligning_ = false;
}

void TWinControl::LosingFocusability() {
  TCustomForm* form = ParentForm();
  // Nothing happens unless the active control is this one or lies inside it. The form itself is
  // left out, as it has no other place within it to send the focus.
  if (form && form != static_cast<TControl*>(this) && ContainsControl(form->ActiveControl()))
    form->DefocusControl(this);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

// The key is passed by reference, so a handler can change it and the caller sees the new value.
// KeyPress works the same way.
void TWinControl::KeyDown(quint16& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyPress(QChar& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}
