#pragma once
// Forms, the application object and the screen object.
//
// A form is a window: a top-level widget, or a child window (QMdiSubWindow) in the
// application's MDI area when its FormStyle is fsMDIChild and an area is set. Its client
// area is exactly ClientWidth x ClientHeight. A form subclass builds its controls in its
// constructor with the form as their owner and parent; its create event runs after the
// most-derived constructor has finished, from AfterConstruction (which CreateForm calls).
//
// A form keeps its active control. When the focus moves from one control to another of the
// same form, the exit events of the controls and containers being left run innermost first,
// then the enter events of those being entered, outermost first. Focus moving to a dialog,
// another window or another MDI child runs none of them.

#include <QPointer>
#include <exception>
#include <functional>
#include <utility>

#include "vcl/Controls.h"
#include "vcl/SysUtils.h"
#include "vcl/VclExport.h"

#include <QMdiArea>
#include <QMdiSubWindow>

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

class VCL_EXPORT TCustomForm : public TWinControl {
 public:
  explicit TCustomForm(TComponent* owner);
  ~TCustomForm() override;

  // Runs the create event once and then shows the form when Visible was set. CreateForm
  // calls it; code that constructs a form with `new` calls it itself.
  void AfterConstruction();

  TFormBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(TFormBorderStyle style);
  // Set before the form is first shown.
  TFormStyle FormStyle() const { return formStyle_; }
  void SetFormStyle(TFormStyle style);
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  void SetClientSize(int width, int height);
  // Left and Top place the window (in the MDI area for a child); Width and Height are its
  // outer size, frame included.
  void SetBounds(int left, int top, int width, int height) override;

  void SetVisible(bool visible) override;
  // Makes the form visible and brings it to the front.
  void Show();
  // Runs the close query and close events and then does what the close action says:
  // caHide hides, caMinimize minimizes, caFree releases, caNone keeps the form. The default
  // action is caMinimize for an MDI child and caHide otherwise. A handler's exception goes
  // to the caller.
  void Close();
  // Destroys the form from the event loop, after the events already queued.
  void Release();
  // Runs the close query event: true when the form may close.
  virtual bool CloseQuery();
  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);
  // Brings the window to the front and activates it.
  void BringToFront();
  // True while the form is the active window (or the active MDI child).
  bool Active() const;

  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool preview) { keyPreview_ = preview; }
  // The control that has (or gets, once the form is active) the focus in this form.
  TWinControl* ActiveControl() const { return activeControl_; }
  // On screen: moves the focus there (enter and exit events run); otherwise only records
  // it as the control to focus when the form is shown.
  void SetActiveControl(TWinControl* control);
  void SetFocus() override;

  // The window that frames the form: its MDI subwindow, or the form's own widget.
  QWidget* Window() const;
  QMdiSubWindow* MdiSubWindow() const { return subWindow_; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TCloseEvent OnClose;
  TCloseQueryEvent OnCloseQuery;

  // Moves the form's active control to `control` (this form or one of its controls),
  // running the exit and enter events. A handler's exception goes to the caller; an exit
  // handler that raises without moving the focus itself leaves the active control where it
  // was.
  void FocusControl(TWinControl* control);

 protected:
  void BeforeDestruction() override;
  virtual void DoCreate();
  virtual void DoDestroy();
  virtual void DoShow();
  virtual void DoHide();
  virtual void DoActivate();
  virtual void DoDeactivate();
  virtual void DoClose(TCloseAction& action);
  void ApplyCaption() override;
  bool TakesClickFocus() const override { return false; }

 private:
  friend class TControl;
  friend class TWinControl;
  friend class TFocusEngine;
  friend class TFormWidget;
  friend class TApplication;

  // Called by the windowing side.
  void WindowActivated();
  void WindowDeactivated();
  void UserClose();
  // A control inside the form is about to go (destroyed, reparented): forget it.
  void ControlRemoving(TWinControl* control);
  // A control that holds the active control becomes disabled or hidden.
  void DefocusControl(TWinControl* control);
  // Puts the Qt focus on the active control's widget when it is elsewhere in this form.
  void SyncQtFocus(Qt::FocusReason reason);
  void EnsureWindow();
  void ApplyWindowGeometry();
  void ApplyBorderStyle();
  TWinControl* FirstFocusable() const;

  TFormBorderStyle borderStyle_ = bsSizeable;
  TFormStyle formStyle_ = fsNormal;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  bool keyPreview_ = false;
  bool created_ = false;
  bool releasing_ = false;
  bool hiding_ = false;
  bool tearingDown_ = false;
  TWinControl* activeControl_ = nullptr;
  TWinControl* focusedControl_ = nullptr;  // how far the enter and exit events have gone
  int focusCount_ = 0;
  QPointer<QMdiSubWindow> subWindow_;
  QPointer<QObject> lifetime_;
};

class VCL_EXPORT TForm : public TCustomForm {
 public:
  explicit TForm(TComponent* owner);
};

// The application: owner of the forms, the host's main window and MDI area, and the error
// reporting of events that come from the event loop.
class VCL_EXPORT TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  // Constructs the form with the application as owner, stores it in `reference`, runs its
  // create event and shows it when visible. When construction or the create event raises,
  // the form is destroyed, `reference` is nullptr and the exception goes on.
  template <class T>
  void CreateForm(T*& reference) {
    reference = nullptr;
    T* form = new T(this);
    reference = form;
    try {
      form->AfterConstruction();
    } catch (...) {
      reference = nullptr;
      form->Free();
      throw;
    }
  }

  void SetMainWindow(QWidget* window);
  QWidget* MainWindow() const;
  // The area that holds the fsMDIChild forms; with none they are top-level windows.
  void SetMdiArea(QMdiArea* area);
  QMdiArea* MdiArea() const;
  // The title of plain message dialogs.
  const QString& Title() const { return title_; }
  void SetTitle(const QString& title) { title_ = title; }

  // Reports an error of an event that came from the event loop: EAbort shows nothing;
  // otherwise OnException runs when set, else the message is shown in an error dialog.
  void HandleException(const std::exception& error);
  std::function<void(const std::exception&)> OnException;
  void ProcessMessages();

 private:
  QPointer<QWidget> mainWindow_;
  QPointer<QMdiArea> mdiArea_;
  QString title_;
  QPointer<QObject> areaConnection_;
};

// The screen: the application-wide cursor and the forms.
class VCL_EXPORT TScreen : public TComponent {
 public:
  explicit TScreen(TComponent* owner);
  ~TScreen() override;

  // crHourGlass (and any other non-default cursor) shows over the whole application;
  // crDefault gives every widget its own cursor back. Setting the value it already has
  // changes nothing, so nested hourglass sections need no counting.
  int Cursor() const { return cursor_; }
  void SetCursor(int cursor);
  // The form that is the active window, or the active MDI child; nullptr when none.
  TCustomForm* ActiveForm() const;
  TWinControl* ActiveControl() const;
  int FormCount() const { return static_cast<int>(forms_.size()); }
  TCustomForm* Forms(int index) const { return forms_.at(index); }

 private:
  friend class TCustomForm;
  int cursor_ = crDefault;
  QList<TCustomForm*> forms_;
};

extern VCL_EXPORT TApplication* Application;
extern VCL_EXPORT TScreen* Screen;

// Shows the hourglass while it lives, then the cursor shown before it: a call that makes the
// user wait says so, also inside another one that does.
class THourGlass {
 public:
  THourGlass() : previous_(Screen ? Screen->Cursor() : crDefault) {
    if (Screen) Screen->SetCursor(crHourGlass);
  }
  ~THourGlass() {
    if (Screen) Screen->SetCursor(previous_);
  }
  THourGlass(const THourGlass&) = delete;
  THourGlass& operator=(const THourGlass&) = delete;

 private:
  int previous_;
};

// Runs a handler for an event that came from the event loop (a Qt signal or event): an
// exception is reported through Application->HandleException and goes no further, since no
// exception may cross Qt's event loop.
VCL_EXPORT void RunEventHandler(const std::function<void()>& handler);

// Creates Application and Screen when missing and installs the focus and key routing.
// Idempotent; needs a QApplication.
VCL_EXPORT void InitializeVcl();
