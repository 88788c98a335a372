/*
 * Implements forms as Qt windows or MDI sub-windows, with the application and screen objects
 * around them. TFormWidget turns Qt's close and activation events into calls on the form, run in
 * RunEventHandler so that handler errors end in TApplication::HandleException instead of in Qt's
 * event loop. A form is built hidden and comes alive in AfterConstruction. Two pointers hold its
 * focus: activeControl_ is where it should be, focusedControl_ how far the enter and exit events
 * have got; FocusControl moves both and SyncQtFocus brings Qt's focus into line.
 */
#include "vcl/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>

#include "vcl/Dialogs.h"
#include "vcl/FocusEngine.h"

Q_LOGGING_CATEGORY(lcVcl, "hox.vcl")

TApplication* Application = nullptr;
TScreen* Screen = nullptr;

// The form's own widget: turns a user's close into the form's Close and window activation
// into the form's activate events.
class TFormWidget : public QWidget {
 public:
  TFormWidget() : QWidget(nullptr, Qt::Window) {}
  // Events reach the form only while it is whole: not during its construction, nor its
  // destruction.
  void Attach(TCustomForm* form) { form_ = form; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Qt never closes the window itself; the form's Close decides whether it is hidden, minimised,
    // freed or left alone.
    event->ignore();
    if (form_) RunEventHandler([this] { form_->UserClose(); });
  }
  bool event(QEvent* event) override {
    // Inside a sub-window this widget is no window of its own, and activation comes from the
    // connection made in SetMdiArea instead.
    if (form_ && isWindow()) {
      if (event->type() == QEvent::WindowActivate)
        RunEventHandler([this] { form_->WindowActivated(); });
      else if (event->type() == QEvent::WindowDeactivate)
        RunEventHandler([this] { form_->WindowDeactivated(); });
    }
    return QWidget::event(event);
  }

 private:
  TCustomForm* form_ = nullptr;
};

// Runs a handler so that none of its exceptions reaches the caller. Anything not derived from
// std::exception is reported under a general message, and without an application object the error
// is only logged.
void RunEventHandler(const std::function<void()>& handler) {
  auto report = [](const std::exception& error) {
    if (Application)
      Application->HandleException(error);
    else
      qCWarning(lcVcl) << "Unreported error of an event handler:" << error.what();
  };
  try {
    handler();
  } catch (const std::exception& error) {
    report(error);
  } catch (...) {
    report(Exception(QStringLiteral("Erro inesperado.")));
  }
}

// Every form constructor calls this, so each step does its work only if it is still to be done.
void InitializeVcl() {
  if (!Application) Application = new TApplication(nullptr);
  if (!Screen) Screen = new TScreen(nullptr);
  TFocusEngine::Install();
}

// ---------------------------------------------------------------------------------------
// TCustomForm

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner, new TFormWidget) {
  // Must come before the form is added to Screen->forms_ below, since this call creates Screen.
  InitializeVcl();
  visible_ = false;
  widget_->setFocusPolicy(Qt::NoFocus);
  widget_->setAutoFillBackground(true);
  SetColor(clBtnFace);
  // Serves only as a sign of life: the destructor deletes it, which turns the QPointer held by a
  // queued Release call null.
  lifetime_ = new QObject;
  focusedControl_ = this;
  clientWidth_ = 320;
  clientHeight_ = 240;
  ApplyWindowGeometry();
  Screen->forms_.append(this);
  // Attached last, so that window events caused by the setup above do not reach a half-built form.
  static_cast<TFormWidget*>(widget_.data())->Attach(this);
}

TCustomForm::~TCustomForm() {
  // Set before the children go, so that their removal no longer moves the focus or touches the
  // focus pointers.
  tearingDown_ = true;
  static_cast<TFormWidget*>(widget_.data())->Attach(nullptr);
  DestroyChildControls();
  if (Screen) Screen->forms_.removeOne(this);
  delete lifetime_.data();
  if (subWindow_) {
    // A QMdiSubWindow deletes the widget it contains, so the form's widget is taken out and left
    // without a parent before the sub-window is deleted.
    QMdiSubWindow* sub = subWindow_;
    subWindow_ = nullptr;
    sub->setWidget(nullptr);
    widget_->setParent(nullptr);
    delete sub;
  }
}

// Called once the form is fully constructed; created_ makes a second call do nothing. Until then
// SetVisible(true) is merely recorded, and the form is really shown here, after its OnCreate.
void TCustomForm::AfterConstruction() {
  if (created_) return;
  created_ = true;
  DoCreate();
  if (visible_) {
    visible_ = false;
    Show();
  }
}

void TCustomForm::BeforeDestruction() {
  // The platform reports a destroy handler's error and destroys the form all the same.
  RunEventHandler([this] { DoDestroy(); });
}

void TCustomForm::DoCreate() {
  if (OnCreate) OnCreate(this);
}
void TCustomForm::DoDestroy() {
  if (OnDestroy) OnDestroy(this);
}
void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}
void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}
void TCustomForm::DoActivate() {
  if (OnActivate) OnActivate(this);
}
void TCustomForm::DoDeactivate() {
  if (OnDeactivate) OnDeactivate(this);
}
void TCustomForm::DoClose(TCloseAction& action) {
  if (OnClose) OnClose(this, action);
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::ApplyCaption() {
  widget_->setWindowTitle(Caption());
  if (subWindow_) subWindow_->setWindowTitle(Caption());
}

// The outermost widget of the form: the sub-window once there is one, otherwise the form's own
// widget. Visibility and window state have to be asked of this one.
QWidget* TCustomForm::Window() const {
  return subWindow_ ? static_cast<QWidget*>(subWindow_.data()) : widget_.data();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style) {
  if (style == borderStyle_) return;
  borderStyle_ = style;
  ApplyBorderStyle();
  ApplyWindowGeometry();
}

void TCustomForm::SetFormStyle(TFormStyle style) {
  if (style == formStyle_) return;
  formStyle_ = style;
  // A hidden form needs nothing now, because SetVisible calls EnsureWindow when it is shown.
  if (Window()->isVisible()) EnsureWindow();
}

void TCustomForm::SetClientSize(int width, int height) {
  clientWidth_ = std::max(0, width);
  clientHeight_ = std::max(0, height);
  ApplyWindowGeometry();
}

// Takes outer sizes and converts them to client sizes with the frame last measured. With width_
// 336 and clientWidth_ 320 the frame is 16, so a new width of 416 gives a client width of 400.
// Results below zero become 0.
void TCustomForm::SetBounds(int left, int top, int width, int height) {
  const int frameWidth = width_ - clientWidth_;
  const int frameHeight = height_ - clientHeight_;
  left_ = left;
  top_ = top;
  clientWidth_ = std::max(0, width - frameWidth);
  clientHeight_ = std::max(0, height - frameHeight);
  ApplyWindowGeometry();
}

static bool FixedSize(TFormBorderStyle style) {
  return style != bsSizeable && style != bsSizeToolWin;
}

// Sets the client size and position, then reads back the outer size into width_ and height_, on
// which the next SetBounds relies.
void TCustomForm::ApplyWindowGeometry() {
  const QSize client(clientWidth_, clientHeight_);
  if (FixedSize(borderStyle_)) {
    widget_->setFixedSize(client);
  } else {
    // setFixedSize works by setting minimum and maximum alike, so both limits are lifted before a
    // sizeable form can be resized.
    widget_->setMinimumSize(0, 0);
    widget_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    widget_->resize(client);
  }
  if (subWindow_) {
    // The sub-window's margins are its frame: the outer size has to include them for the client
    // area to come out at the size asked for.
    const QMargins frame = subWindow_->contentsMargins();
    const QSize outer(client.width() + frame.left() + frame.right(),
                      client.height() + frame.top() + frame.bottom());
    if (FixedSize(borderStyle_)) {
      subWindow_->setFixedSize(outer);
    } else {
      subWindow_->setMinimumSize(0, 0);
      subWindow_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      subWindow_->resize(outer);
    }
    subWindow_->move(left_, top_);
    width_ = outer.width();
    height_ = outer.height();
  } else {
    widget_->move(left_, top_);
    const QRect frame = widget_->frameGeometry();
    // The outer size is kept from falling below the client size, so the frame width computed in
    // SetBounds cannot be negative.
    width_ = std::max(frame.width(), clientWidth_);
    height_ = std::max(frame.height(), clientHeight_);
  }
  // Comes last, when the client size the children are laid out in is settled.
  AlignControls();
}

void TCustomForm::ApplyBorderStyle() {
  if (subWindow_) {
    Qt::WindowFlags flags = Qt::SubWindow;
    if (borderStyle_ == bsNone)
      flags |= Qt::FramelessWindowHint;
    else
      flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
               Qt::WindowCloseButtonHint;
    // A window of fixed size offers no maximise: maximised, it would sit in the area's corner.
    if (borderStyle_ != bsNone && !FixedSize(borderStyle_)) flags |= Qt::WindowMaximizeButtonHint;
    subWindow_->setWindowFlags(flags);
    return;
  }
  Qt::WindowFlags flags = Qt::Window;
  switch (borderStyle_) {
    case bsNone:
      flags |= Qt::FramelessWindowHint;
      break;
    case bsDialog:
      flags = Qt::Dialog;
      break;
    case bsToolWindow:
    case bsSizeToolWin:
      flags = Qt::Tool;
      break;
    default:
      break;
  }
  if (widget_->windowFlags() != flags) {
    // Qt hides a window when its flags change, so one that was visible must be shown again.
    const bool shown = widget_->isVisible();
    widget_->setWindowFlags(flags);
    if (shown) widget_->show();
  }
}

// Wraps an MDI child in a sub-window once, when it is about to be shown and an MDI area exists.
// Without an area it stays an ordinary window; a later show tries again.
void TCustomForm::EnsureWindow() {
  QMdiArea* area = Application ? Application->MdiArea() : nullptr;
  if (formStyle_ == fsMDIChild && area && !subWindow_) {
    subWindow_ = area->addSubWindow(widget_);
    // The form deletes its sub-window itself, so closing must not do it.
    subWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
    // Nor does the area maximise it along with a maximised neighbour.
    QObject::connect(subWindow_, &QMdiSubWindow::windowStateChanged, subWindow_,
                     [this, sub = subWindow_.data()](Qt::WindowStates, Qt::WindowStates now) {
                       // The restore is queued so that it runs after Qt has finished the state
                       // change being reported.
                       if ((now & Qt::WindowMaximized) && FixedSize(borderStyle_))
                         QMetaObject::invokeMethod(sub, &QMdiSubWindow::showNormal,
                                                   Qt::QueuedConnection);
                     });
    subWindow_->setWindowTitle(Caption());
    ApplyBorderStyle();
    ApplyWindowGeometry();
  } else if (!subWindow_) {
    ApplyBorderStyle();
  }
}

void TCustomForm::SetVisible(bool visible) {
  if (!created_) {
    visible_ = visible;
    return;
  }
  if (visible) {
    EnsureWindow();
    if (!activeControl_) {
      // As the platform does: the first tab stop becomes the active control without events;
      // its enter events run when it really gets the focus.
      activeControl_ = FirstFocusable();
    }
    // Taken before anything is shown, so that OnShow runs only on a change from hidden to visible
    // and not on a repeated SetVisible(true).
    const bool wasVisible = visible_ && Window()->isVisible();
    visible_ = true;
    // Both are shown because a hidden widget stays hidden inside a visible sub-window; for a plain
    // form they are the same widget.
    widget_->show();
    Window()->show();
    if (activeControl_) activeControl_->Widget()->setFocus(Qt::OtherFocusReason);
    if (!wasVisible) DoShow();
  } else {
    if (!visible_) return;
    visible_ = false;
    hiding_ = true;
    Window()->hide();
    hiding_ = false;
    DoHide();
  }
}

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::BringToFront() {
  if (!created_ || !Window()->isVisible()) return;
  if (subWindow_) {
    subWindow_->raise();
    if (QMdiArea* area = subWindow_->mdiArea()) area->setActiveSubWindow(subWindow_);
  } else {
    widget_->raise();
    widget_->activateWindow();
  }
}

// For an MDI child this says that it is the area's active child, not that the main window is
// active; TScreen::ActiveForm checks that as well.
bool TCustomForm::Active() const {
  if (subWindow_) {
    QMdiArea* area = subWindow_->mdiArea();
    return area && area->activeSubWindow() == subWindow_;
  }
  return widget_->isVisible() && widget_->isActiveWindow();
}

// OnCloseQuery can veto the close. Otherwise OnClose receives a default action, minimise for an
// MDI child and hide for other forms, and may replace it.
void TCustomForm::Close() {
  if (!CloseQuery()) return;
  TCloseAction action = formStyle_ == fsMDIChild ? caMinimize : caHide;
  DoClose(action);
  switch (action) {
    case caHide:
      SetVisible(false);
      break;
    case caMinimize:
      SetWindowState(wsMinimized);
      break;
    case caFree:
      Release();
      break;
    case caNone:
      break;
  }
}

void TCustomForm::UserClose() {
  Close();
}

// Frees the form later from the event loop, so that a handler of this form can ask for it and
// still finish. releasing_ keeps repeated calls from queueing a second Free.
void TCustomForm::Release() {
  if (releasing_) return;
  releasing_ = true;
  // A queued call runs after the events already posted, from the event loop.
  QPointer<QObject> lifetime = lifetime_;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [lifetime, this] {
        // The form may be destroyed by other means before this runs; lifetime is then null and
        // this is not touched.
        if (lifetime) RunEventHandler([this] { Free(); });
      },
      Qt::QueuedConnection);
}

TWindowState TCustomForm::WindowState() const {
  const Qt::WindowStates state = Window()->windowState();
  // Minimised is tested first because a window can carry both flags, as when a maximised one is
  // minimised.
  if (state & Qt::WindowMinimized) return wsMinimized;
  if (state & Qt::WindowMaximized) return wsMaximized;
  return wsNormal;
}

void TCustomForm::SetWindowState(TWindowState state) {
  QWidget* window = Window();
  // The show calls below would make a hidden window visible, so here the state is just set for the
  // next show.
  if (!window->isVisible()) {
    window->setWindowState(state == wsMinimized   ? Qt::WindowMinimized
                           : state == wsMaximized ? Qt::WindowMaximized
                                                  : Qt::WindowNoState);
    return;
  }
  switch (state) {
    case wsNormal:
      window->showNormal();
      break;
    case wsMinimized:
      window->showMinimized();
      break;
    case wsMaximized:
      window->showMaximized();
      break;
  }
}

// On a visible form the control gets the focus with its events. On a hidden one it is merely
// recorded, if it can take the focus, and SetVisible uses it later. Controls of other forms are
// ignored.
void TCustomForm::SetActiveControl(TWinControl* control) {
  if (control && control->ParentForm() != this) return;
  if (Showing() && control) {
    control->SetFocus();
  } else if (!control || control->CanFocus()) {
    activeControl_ = control;
  }
}

void TCustomForm::SetFocus() {
  if (!Showing()) return;
  BringToFront();
}

TWinControl* TCustomForm::FirstFocusable() const {
  return FindNextControl(nullptr, true, true, false);
}

// Moves the focus by running exits upwards until a container of the target is reached, then enters
// down to the target. From Edit1 in Panel1 to Edit2 in Panel2, Edit1 and Panel1 exit, then Panel2
// and Edit2 enter; the form, containing both, gets neither. Null means the form itself.
void TCustomForm::FocusControl(TWinControl* control) {
  if (!control) control = this;
  if (control != this && control->ParentForm() != this) return;
  // Each move takes a number. A handler that moves the focus itself raises focusCount_, and the
  // outer move, finding its number outdated, stops and leaves the newer one in place.
  const int count = ++focusCount_;
  TWinControl* previousActive = activeControl_;
  TWinControl* previousFocused = focusedControl_;
  activeControl_ = control == this ? nullptr : control;
  try {
    // An exit handler may disable or hide the control the focus is going to (a load that
    // locks it): the focus then goes on to the next tab stop after it.
    for (int redirects = 0;; ++redirects) {
      while (!focusedControl_->ContainsControl(control)) {
        TWinControl* leaving = focusedControl_;
        // Stepped up before DoExit runs, so that a move started by the handler does not exit the
        // same control again.
        focusedControl_ = leaving->Parent() ? leaving->Parent() : this;
        leaving->DoExit();
        if (count != focusCount_) return;
      }
      if (control == this || control->CanFocus()) break;
      // The number of redirects is limited so that handlers which keep disabling the next control
      // cannot loop for ever; past the limit, or with no other tab stop, the form itself takes the
      // focus.
      TWinControl* next =
          redirects < ControlCount() + 8 ? FindNextControl(control, true, true, false) : nullptr;
      control = next && next->CanFocus() ? next : this;
      activeControl_ = control == this ? nullptr : control;
    }
  } catch (...) {
    // An exit handler that raises refuses the move: both pointers return to where they were,
    // unless a newer move has already changed them.
    if (count == focusCount_) {
      activeControl_ = previousActive;
      focusedControl_ = previousFocused;
    }
    throw;
  }
  while (focusedControl_ != control) {
    // Climbs from the target to the ancestor lying directly below focusedControl_, so each turn
    // enters one level, outermost first.
    TWinControl* entering = control;
    while (entering->Parent() != focusedControl_) entering = entering->Parent();
    focusedControl_ = entering;
    entering->DoEnter();
    if (count != focusCount_) return;
  }
}

// Brings Qt's focus to the active control, or to the form's widget if there is none. A hidden form
// and a focus already in place are left alone.
void TCustomForm::SyncQtFocus(Qt::FocusReason reason) {
  if (tearingDown_ || !widget_->isVisible()) return;
  QWidget* target = activeControl_ ? activeControl_->Widget() : widget_.data();
  if (QApplication::focusWidget() != target) target->setFocus(reason);
}

// The control is leaving the form, so pointers to it or to anything inside it are dropped without
// running exit events.
void TCustomForm::ControlRemoving(TWinControl* control) {
  if (tearingDown_) return;
  if (control->ContainsControl(activeControl_)) activeControl_ = nullptr;
  if (control->ContainsControl(focusedControl_))
    focusedControl_ = control->Parent() ? control->Parent() : this;
}

void TCustomForm::DefocusControl(TWinControl* control) {
  if (!control->ContainsControl(activeControl_)) return;
  // A focus move towards the control is under way and has not reached it yet (an exit
  // handler of the move locked it): the move itself goes on to the next tab stop.
  if (activeControl_ != focusedControl_ && !control->ContainsControl(focusedControl_)) return;
  // On a visible form this is a regular move to the form itself, so the control's exit events run;
  // otherwise the pointers are changed silently.
  if (Showing() && !tearingDown_) {
    FocusControl(this);
    widget_->setFocus(Qt::OtherFocusReason);
  } else {
    activeControl_ = nullptr;
    if (control->ContainsControl(focusedControl_)) focusedControl_ = this;
  }
}

void TCustomForm::WindowActivated() {
  DoActivate();
  // Checked after DoActivate because the handler may have hidden the form.
  if (tearingDown_ || !Showing()) return;
  if (!activeControl_) activeControl_ = FirstFocusable();
  // SetVisible picks an active control without events; its enter events run here, once the window
  // is active.
  if (activeControl_ && focusedControl_ != activeControl_) FocusControl(activeControl_);
  SyncQtFocus(Qt::ActiveWindowFocusReason);
}

void TCustomForm::WindowDeactivated() {
  DoDeactivate();
}

TForm::TForm(TComponent* owner) : TCustomForm(owner) {}

// ---------------------------------------------------------------------------------------
// TApplication

TApplication::TApplication(TComponent* owner) : TComponent(owner) {}

TApplication::~TApplication() {
  if (Application == this) Application = nullptr;
}

void TApplication::SetMainWindow(QWidget* window) {
  mainWindow_ = window;
}
QWidget* TApplication::MainWindow() const {
  return mainWindow_;
}
QMdiArea* TApplication::MdiArea() const {
  return mdiArea_;
}

// Yields null for an empty sub-window or a form being destroyed, so that no activation event is
// sent to either.
static TCustomForm* FormOfSubWindow(QMdiSubWindow* sub) {
  if (!sub || !sub->widget()) return nullptr;
  auto* form = dynamic_cast<TCustomForm*>(TControl::FromWidget(sub->widget()));
  return form && !form->Destroying() ? form : nullptr;
}

void TApplication::SetMdiArea(QMdiArea* area) {
  // Deleting the connection object cuts the link to the previous area. It is also a child of its
  // area and so disappears with it.
  delete areaConnection_.data();
  mdiArea_ = area;
  if (!area) return;
  // The forms in the area are activated and deactivated as the area's active child changes.
  auto* connection = new QObject(area);
  areaConnection_ = connection;
  // Shared so that the value survives from one signal to the next; the QPointer turns null if the
  // sub-window is deleted.
  auto last = std::make_shared<QPointer<QMdiSubWindow>>();
  QObject::connect(area, &QMdiArea::subWindowActivated, connection, [last](QMdiSubWindow* sub) {
    // Only a real change of child counts. The previous form is then deactivated before the new one
    // is activated.
    if (*last == sub) return;
    TCustomForm* previous = FormOfSubWindow(*last);
    *last = sub;
    if (previous) RunEventHandler([previous] { previous->WindowDeactivated(); });
    if (TCustomForm* form = FormOfSubWindow(sub))
      RunEventHandler([form] { form->WindowActivated(); });
  });
}

// The last stop for errors, so exceptions raised while reporting are caught and logged. EAbort
// ends silently; an OnException handler replaces the dialog even when it fails itself.
void TApplication::HandleException(const std::exception& error) {
  if (dynamic_cast<const EAbort*>(&error)) return;
  if (OnException) {
    try {
      OnException(error);
    } catch (const std::exception& again) {
      qCWarning(lcVcl) << "The application's error handler raised:" << again.what();
    } catch (...) {
      qCWarning(lcVcl) << "The application's error handler raised an unknown exception";
    }
    return;
  }
  const auto* known = dynamic_cast<const Exception*>(&error);
  const QString message = known ? known->Message() : QString::fromUtf8(error.what());
  qCWarning(lcVcl) << "Error reported to the user:" << message;
  try {
    MessageDlg(message, mtError, mbOK, 0);
  } catch (...) {
    qCWarning(lcVcl) << "The error dialog could not be shown";
  }
}

// Handlers run inside this call, queued ones included, so a form released earlier may be gone when
// it returns.
void TApplication::ProcessMessages() {
  QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------------------
// TScreen

static Qt::CursorShape CursorShape(int cursor) {
  switch (cursor) {
    case crHourGlass:
      return Qt::WaitCursor;
    case crIBeam:
      return Qt::IBeamCursor;
    case crHandPoint:
      return Qt::PointingHandCursor;
    default:
      return Qt::ArrowCursor;
  }
}

TScreen::TScreen(TComponent* owner) : TComponent(owner) {}

TScreen::~TScreen() {
  // Takes back the override cursor still in force, which would otherwise outlast the screen
  // object.
  if (cursor_ != crDefault) QGuiApplication::restoreOverrideCursor();
  if (Screen == this) Screen = nullptr;
}

// Qt keeps override cursors on a stack, and this holds at most one entry there. Going from
// crDefault to crHourGlass, crHandPoint and back to crDefault pushes, replaces and pops, so one
// restore is always enough.
void TScreen::SetCursor(int cursor) {
  if (cursor == cursor_) return;
  const bool overriding = cursor_ != crDefault;
  cursor_ = cursor;
  if (cursor == crDefault)
    QGuiApplication::restoreOverrideCursor();
  else if (overriding)
    QGuiApplication::changeOverrideCursor(QCursor(CursorShape(cursor)));
  else
    QGuiApplication::setOverrideCursor(QCursor(CursorShape(cursor)));
}

TCustomForm* TScreen::ActiveForm() const {
  for (TCustomForm* form : forms_)
    if (form->Active()) {
      // An MDI child counts only while its main window is the active one.
      if (!form->MdiSubWindow() || form->MdiSubWindow()->isActiveWindow()) return form;
    }
  return nullptr;
}

TWinControl* TScreen::ActiveControl() const {
  TCustomForm* form = ActiveForm();
  return form ? form->ActiveControl() : nullptr;
}
