#pragma once
// Controls: components that wrap one Qt widget each, placed at absolute pixel positions in
// their parent (no layouts). A TWinControl can hold other controls, take the focus and
// receive keys; the focus and the keys are routed through the form that holds it (Forms.h),
// which runs the enter and exit events and the form's key preview the way the platform does.

#include <QChar>
#include <QFlags>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "vcl/Classes.h"
#include "vcl/Graphics.h"
#include "vcl/VclExport.h"

class TWinControl;
class TCustomForm;

// Shift keys and mouse buttons held down with a key or a click.
enum TShiftStateItem {
  ssShift = 0x1,
  ssAlt = 0x2,
  ssCtrl = 0x4,
  ssLeft = 0x8,
  ssRight = 0x10,
  ssMiddle = 0x20,
  ssDouble = 0x40
};
using TShiftState = QFlags<TShiftStateItem>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

// The platform's virtual-key codes. Letters and digits are their upper-case character codes
// ('A' is 65, '0' is 48).
constexpr quint16 VK_BACK = 8;
constexpr quint16 VK_TAB = 9;
constexpr quint16 VK_RETURN = 13;
constexpr quint16 VK_SHIFT = 16;
constexpr quint16 VK_CONTROL = 17;
constexpr quint16 VK_MENU = 18;
constexpr quint16 VK_PAUSE = 19;
constexpr quint16 VK_CAPITAL = 20;
constexpr quint16 VK_ESCAPE = 27;
constexpr quint16 VK_SPACE = 32;
constexpr quint16 VK_PRIOR = 33;
constexpr quint16 VK_NEXT = 34;
constexpr quint16 VK_END = 35;
constexpr quint16 VK_HOME = 36;
constexpr quint16 VK_LEFT = 37;
constexpr quint16 VK_UP = 38;
constexpr quint16 VK_RIGHT = 39;
constexpr quint16 VK_DOWN = 40;
constexpr quint16 VK_INSERT = 45;
constexpr quint16 VK_DELETE = 46;
constexpr quint16 VK_NUMPAD0 = 96;
constexpr quint16 VK_MULTIPLY = 106;
constexpr quint16 VK_ADD = 107;
constexpr quint16 VK_SUBTRACT = 109;
constexpr quint16 VK_DECIMAL = 110;
constexpr quint16 VK_DIVIDE = 111;
constexpr quint16 VK_F1 = 112;
constexpr quint16 VK_F2 = 113;
constexpr quint16 VK_F5 = 116;
constexpr quint16 VK_F12 = 123;

// The virtual-key code of a Qt key (0 when it has none), and the shift state of Qt's
// modifiers.
VCL_EXPORT quint16 VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);
VCL_EXPORT TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers,
                                        Qt::MouseButtons buttons = Qt::NoButton);

// The key-down event: the key by reference (set it to 0 and the control does not act on it;
// the typed character still goes through the key-press event), and the shift state.
using TKeyEvent = std::function<void(TObject* sender, quint16& key, TShiftState shift)>;
// The key-press event: the typed character by reference. QChar(0) discards it; another
// character is delivered instead of it.
using TKeyPressEvent = std::function<void(TObject* sender, QChar& key)>;

// How a control follows its parent's client area when the parent is resized.
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Cursor values of the platform.
constexpr int crDefault = 0;
constexpr int crArrow = -2;
constexpr int crIBeam = -4;
constexpr int crHourGlass = -11;
constexpr int crHandPoint = -21;

// A control: one widget, its place in a parent, its caption, hint, colour and font.
class VCL_EXPORT TControl : public TComponent {
 public:
  ~TControl() override;

  QWidget* Widget() const { return widget_; }
  // The control that wraps a widget or, for an inner widget of a control, the nearest
  // enclosing one; nullptr when the widget belongs to no control.
  static TControl* FromWidget(const QWidget* widget);

  TWinControl* Parent() const { return parent_; }
  virtual void SetParent(TWinControl* parent);
  // The form that holds the control (itself for a form); nullptr when not on a form.
  TCustomForm* ParentForm() const;

  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
  void SetTop(int top) { SetBounds(left_, top, width_, height_); }
  void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
  virtual void SetBounds(int left, int top, int width, int height);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);

  const QString& Caption() const { return caption_; }
  void SetCaption(const QString& caption);
  const QString& Hint() const { return hint_; }
  void SetHint(const QString& hint);
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool show);
  bool ParentShowHint() const { return parentShowHint_; }
  void SetParentShowHint(bool parentShowHint);

  bool Enabled() const { return enabled_; }
  virtual void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible itself and every parent up to a form that is on screen.
  bool Showing() const;
  void BringToFront();

  TColor Color() const { return color_; }
  void SetColor(TColor color);
  // The control's font. Changing it makes the control keep its own font (ParentFont false);
  // while ParentFont is true the control takes its parent's font.
  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool parentFont);

  // Runs OnClick. A handler's exception goes to the caller.
  virtual void Click();
  TNotifyEvent OnClick;

 protected:
  // The control takes ownership of the widget.
  TControl(TComponent* owner, QWidget* widget);

  // Hooks for subclasses: the caption, colour and font reached the control.
  virtual void ApplyCaption();
  virtual void ApplyColor();
  virtual void ApplyFont();
  // The palette role that Color paints.
  virtual QPalette::ColorRole ColorRole() const { return QPalette::Window; }
  // True for a control of fixed size that draws its caption on one line (a label without
  // AutoSize, a check box, a radio button): its caption must fit its width.
  virtual bool FixedSizeCaption() const { return false; }
  // Gives the widget the control's font. The installed faces that stand in for the layout's
  // faces are wider than those for some texts: where a fixed-size caption would be cut, the
  // font is narrowed just enough, in the same face at the same height (down to 80 % of its
  // width). Runs when the font, the caption or the width changes; a subclass calls it when
  // FixedSizeCaption changes.
  void ApplyFittedFont();
  // Places the widget as the properties say (visibility only once the control has a parent).
  void ApplyVisibility();
  void ApplyHint();
  void ParentFontChanged();
  // Controls only: before the focus leaves a control that is disabled or hidden.
  virtual void LosingFocusability() {}

  QPointer<QWidget> widget_;

 private:
  friend class TWinControl;
  friend class TCustomForm;
  void BindWidget();

  TWinControl* parent_ = nullptr;
  int left_ = 0;
  int top_ = 0;
  int width_ = 0;
  int height_ = 0;
  TAlign align_ = alNone;
  QString caption_;
  QString hint_;
  bool showHint_ = false;
  bool parentShowHint_ = true;
  bool enabled_ = true;
  bool visible_ = true;
  TColor color_ = clBtnFace;
  TFont font_;
  bool parentFont_ = true;
  bool applyingParentFont_ = false;
};

// A control that holds child controls, takes the focus, has a place in its parent's tab
// order and receives keys.
class VCL_EXPORT TWinControl : public TControl {
 public:
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl* Controls(int index) const { return controls_.at(index); }
  // True when the control is this one or lies inside it.
  bool ContainsControl(const TControl* control) const;

  // Tab order numbers order the focusable children of one parent; equal numbers keep the
  // order in which the controls were placed. A new child comes after those already there.
  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order);
  virtual bool TabStop() const { return tabStop_; }
  virtual void SetTabStop(bool tabStop);

  // Visible and enabled, and so is every parent up to its form.
  bool CanFocus() const;
  bool Focused() const;
  // Moves the focus here through the form (enter and exit events run; an exception of one of
  // them goes to the caller). Does nothing when the control cannot take the focus or its
  // form is not on screen.
  virtual void SetFocus();

  // The descendants that take part in tabbing, in tab order: each child, then its own
  // descendants.
  QList<TWinControl*> TabOrderList() const;
  // The control after (or before) `current` among the descendants, wrapping around; only tab
  // stops when checkTabStop; only direct children when checkParent. nullptr when none.
  TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop,
                               bool checkParent) const;
  // Focuses the next control as FindNextControl finds it (checkParent = !checkTabStop).
  void SelectNext(TWinControl* current, bool forward, bool checkTabStop);

  // Lays out the children that have an Align other than alNone.
  void AlignControls();

  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;

  // The event runners, as the form's focus and key routing calls them.
  virtual void DoEnter();
  virtual void DoExit();
  virtual void KeyDown(quint16& key, TShiftState shift);
  virtual void KeyPress(QChar& key);
  // True when the control uses the arrow keys itself (an edit); other controls let the arrow
  // keys move the focus among their siblings.
  virtual bool WantsArrows() const { return false; }
  // True when a mouse press on the control gives it the focus.
  virtual bool TakesClickFocus() const { return true; }
  // The arrow keys moved the focus here (a radio button gets checked, as on a click).
  virtual void SelectedByArrowKey() {}

 protected:
  TWinControl(TComponent* owner, QWidget* widget);
  // The widget that child controls' widgets are placed in.
  virtual QWidget* ClientWidget() const { return widget_; }
  // Frees every child control (last placed first).
  void DestroyChildControls();
  void LosingFocusability() override;

 private:
  friend class TControl;
  void InsertControl(TControl* control);
  void RemoveControl(TControl* control);

  QList<TControl*> controls_;
  int tabOrder_ = 0;
  bool tabOrderSet_ = false;
  bool tabStop_ = true;
  int placement_ = 0;      // order in which the control was placed in its parent
  int nextPlacement_ = 0;  // the number the next child gets
  bool aligning_ = false;
  QObject* resizeWatcher_ = nullptr;
};
