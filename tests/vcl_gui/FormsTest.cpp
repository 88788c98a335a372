// Forms and the application: creation that raises leaves no form, Release defers the
// destruction, close actions, window states in the MDI area, client sizes, error reporting
// and the application-wide cursor.
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QStyle>
#include <QMdiSubWindow>
#include <QPointer>

#include "GuiFixture.h"
#include "vcl/StdCtrls.h"

namespace {

// Kept outside the form because CreateForm hands no form back when creation fails, so the test has
// no object to ask. The test resets it before use.
int destroyedCount = 0;

class TRaisingForm : public TForm {
 public:
  explicit TRaisingForm(TComponent* owner) : TForm(owner) {
    edit = new TEdit(this);
    edit->SetParent(this);
    // The handler is only stored here and runs after construction, so the failure hits a complete
    // form that already has a child control.
    OnCreate = [](TObject*) { throw Exception(QStringLiteral("Falha ao conectar.")); };
    OnDestroy = [](TObject*) { ++destroyedCount; };
  }
  TEdit* edit;
};

// Fails inside the constructor, when only the TForm part is complete. C++ then runs the TForm
// destructor but not this class's, so the edit must be released through its owner.
class TThrowingConstructorForm : public TForm {
 public:
  explicit TThrowingConstructorForm(TComponent* owner) : TForm(owner) {
    new TEdit(this);
    throw Exception(QStringLiteral("Sem memória."));
  }
};

// The create event runs after the most-derived constructor; the destroy event while the
// derived form is intact.
class TOrderForm : public TForm {
 public:
  explicit TOrderForm(TComponent* owner) : TForm(owner) {
    OnCreate = [this](TObject*) { seenInCreate = ready; };
    OnDestroy = [this](TObject*) { destroyedSaw = Describe(); };
    // Made visible before ready is set: if this call fired the create event at once, seenInCreate
    // would record false.
    SetVisible(true);
    ready = true;
  }
  // Called from the destroy event. Run from a base destructor, the event would come after this
  // class's part is gone, and the call could not reach this function.
  virtual QString Describe() const { return QStringLiteral("derived"); }
  bool ready = false;
  bool seenInCreate = false;
  // Static, so that the test can read it after the form has been freed.
  static inline QString destroyedSaw;
};

}  // namespace

TEST_F(GuiTest, CreateFormWhoseCreateEventRaisesLeavesNoForm) {
  const int components = Application->ComponentCount();
  const int forms = Screen->FormCount();
  destroyedCount = 0;
  // A non-null start value that is never dereferenced. It proves that CreateForm sets the pointer
  // to null on failure; starting from nullptr would pass even if CreateForm left it alone.
  TRaisingForm* form = reinterpret_cast<TRaisingForm*>(0x1);
  EXPECT_THROW(Application->CreateForm(form), Exception);
  EXPECT_EQ(form, nullptr);
  EXPECT_EQ(Application->ComponentCount(), components);
  EXPECT_EQ(Screen->FormCount(), forms);
  // The constructor had finished, so the destroy event still runs, and exactly once, although the
  // create event raised.
  EXPECT_EQ(destroyedCount, 1);

  TThrowingConstructorForm* other = nullptr;
  EXPECT_THROW(Application->CreateForm(other), Exception);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(Application->ComponentCount(), components);
  EXPECT_EQ(Screen->FormCount(), forms);
}

TEST_F(GuiTest, CreateEventRunsAfterTheConstructorAndAVisibleFormShows) {
  TOrderForm* form = nullptr;
  Application->CreateForm(form);
  EXPECT_TRUE(form->seenInCreate);
  EXPECT_TRUE(form->Widget()->isVisible());
  TOrderForm::destroyedSaw.clear();
  form->Free();
  EXPECT_EQ(TOrderForm::destroyedSaw, QStringLiteral("derived"));
}

TEST_F(GuiTest, ReleaseDestroysTheFormAfterTheEventsAlreadyQueued) {
  TForm* form = NewForm();
  int destroyed = 0;
  form->OnDestroy = [&](TObject*) { ++destroyed; };
  // The guarded pointer turns null when the widget is destroyed, which lets the test observe the
  // destruction without touching a form pointer that may dangle.
  QPointer<QWidget> widget = form->Widget();
  bool aliveInQueuedEvent = false;
  QMetaObject::invokeMethod(
      qApp, [&] { aliveInQueuedEvent = !widget.isNull(); }, Qt::QueuedConnection);
  // The lambda is queued before the release, so it must still find the widget alive. The second
  // call checks that two requests lead to one destruction.
  form->Release();
  form->Release();
  EXPECT_FALSE(widget.isNull());
  EXPECT_EQ(destroyed, 0);
  QCoreApplication::processEvents();
  EXPECT_TRUE(aliveInQueuedEvent);
  EXPECT_TRUE(widget.isNull());
  EXPECT_EQ(destroyed, 1);
}

TEST_F(GuiTest, TopLevelCloseHidesByDefaultAndFollowsTheCloseAction) {
  TForm* form = NewForm();
  QPointer<QWidget> widget = form->Widget();
  QList<TCloseAction> seen;
  TCloseAction answer = caHide;
  // Records the action the form proposes, then replaces it with answer. The test changes answer
  // between closes to go through caHide, caNone and caFree with one handler.
  form->OnClose = [&](TObject*, TCloseAction& action) {
    seen.append(action);
    action = answer;
  };
  ShowActive(form);
  form->Close();
  EXPECT_EQ(seen, QList<TCloseAction>{caHide});
  EXPECT_FALSE(widget->isVisible());
  EXPECT_FALSE(form->Visible());

  form->Show();
  answer = caNone;
  widget->close();  // the user closes the window
  EXPECT_EQ(seen.size(), 2);
  EXPECT_TRUE(widget->isVisible());

  answer = caFree;
  // caFree defers the destruction as Release does: the widget outlives Close and goes when the
  // events are processed.
  form->Close();
  EXPECT_FALSE(widget.isNull());
  QCoreApplication::processEvents();
  EXPECT_TRUE(widget.isNull());
}

TEST_F(GuiTest, ClientAreaIsExactlyAsGivenAndBsSingleIsFixed) {
  TForm* form = NewForm();
  form->SetBorderStyle(bsSingle);
  form->SetClientSize(655, 377);
  form->SetBounds(375, 188, form->Width(), form->Height());
  form->Show();
  EXPECT_EQ(form->Widget()->size(), QSize(655, 377));
  // Equal minimum and maximum sizes are how a fixed border shows in Qt: the user cannot resize the
  // window.
  EXPECT_EQ(form->Widget()->minimumSize(), form->Widget()->maximumSize());
  EXPECT_EQ(form->ClientWidth(), 655);
  EXPECT_EQ(form->Left(), 375);
}

class MdiFormsTest : public MdiGuiTest {
 protected:
  // Style, border and size are set before Show, so the form enters the area as a fixed 655 by 377
  // child. Passing Width() and Height() back to SetBounds moves it without changing that size.
  TForm* Child() {
    TForm* form = nullptr;
    Application->CreateForm(form);
    form->SetFormStyle(fsMDIChild);
    form->SetBorderStyle(bsSingle);
    form->SetClientSize(655, 377);
    form->SetBounds(375, 188, form->Width(), form->Height());
    form->Show();
    return form;
  }
};

TEST_F(MdiFormsTest, AnMdiChildLivesInTheAreaWithItsExactClientArea) {
  TForm* form = Child();
  ASSERT_NE(form->MdiSubWindow(), nullptr);
  EXPECT_EQ(form->MdiSubWindow()->mdiArea(), &area);
  EXPECT_EQ(form->Widget()->size(), QSize(655, 377));
  // The position is that of the sub-window with its frame, while the size above is that of the
  // form's widget inside it.
  EXPECT_EQ(form->MdiSubWindow()->pos(), QPoint(375, 188));
  EXPECT_EQ(area.activeSubWindow(), form->MdiSubWindow());
  EXPECT_EQ(Screen->ActiveForm(), form);
}

TEST_F(MdiFormsTest, CloseMinimizesByDefaultAndNormalRestores) {
  TForm* form = Child();
  int closes = 0;
  form->OnClose = [&](TObject*, TCloseAction& action) {
    ++closes;
    // An MDI child proposes caMinimize where a top-level form proposes caHide. The handler leaves
    // the action as it is, so the default is carried out.
    EXPECT_EQ(action, caMinimize);
  };
  form->MdiSubWindow()->close();  // the user closes the child window
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(form->WindowState(), wsMinimized);
  EXPECT_TRUE(form->MdiSubWindow()->isMinimized());

  form->Show();
  form->SetWindowState(wsNormal);
  EXPECT_EQ(form->WindowState(), wsNormal);
  EXPECT_FALSE(form->MdiSubWindow()->isMinimized());
  // Minimising must not cost the form its client size once it is restored.
  EXPECT_EQ(form->Widget()->size(), QSize(655, 377));

  // Set from code, the maximised state is accepted even for this bsSingle child.
  form->SetWindowState(wsMaximized);
  EXPECT_EQ(form->WindowState(), wsMaximized);
  form->SetWindowState(wsNormal);
  EXPECT_EQ(form->WindowState(), wsNormal);
}

TEST_F(MdiFormsTest, AFixedSizeChildIsNeverMaximisedIntoACorner) {
  TForm* fixed = Child();
  QMdiSubWindow* window = fixed->MdiSubWindow();
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
  const QRect before = window->geometry();

  // A double click on its title bar, where a resizable window would maximise.
  const int titleHeight = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
  // The middle of the title bar, half its height down, keeps clear of the buttons at its ends.
  const QPoint title(window->width() / 2, titleHeight / 2);
  QTest::mouseMove(window, title);
  QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, title);
  QApplication::processEvents();
  EXPECT_FALSE(window->isMaximized());
  EXPECT_EQ(window->geometry(), before);

  // A resizable neighbour maximised, then the fixed one brought to the front: the area does
  // not maximise it along.
  TForm* sizeable = nullptr;
  Application->CreateForm(sizeable);
  sizeable->SetFormStyle(fsMDIChild);
  sizeable->SetClientSize(300, 200);
  sizeable->Show();
  ASSERT_TRUE(sizeable->MdiSubWindow()->windowFlags() & Qt::WindowMaximizeButtonHint);
  sizeable->SetWindowState(wsMaximized);
  // QMdiArea by default maximises a sub-window that is activated while another is maximised; the
  // fixed child has to be kept out of that.
  fixed->BringToFront();
  // Several rounds, because handling one event can queue others, and a late resize must be caught
  // before the checks.
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  EXPECT_EQ(fixed->WindowState(), wsNormal);
  EXPECT_EQ(fixed->Widget()->size(), QSize(655, 377));
  EXPECT_EQ(window->size(), before.size());
}

TEST_F(MdiFormsTest, ActivationEventsFollowTheActiveChild) {
  TForm* first = Child();
  QStringList log;
  first->OnActivate = [&](TObject*) { log.append(QStringLiteral("first.activate")); };
  first->OnDeactivate = [&](TObject*) { log.append(QStringLiteral("first.deactivate")); };
  TForm* second = Child();
  second->BringToFront();
  first->BringToFront();
  // The handlers were attached after the first child was shown, so its initial activation is not
  // in the log. Creating the second gives the deactivate, bringing the already active second to
  // the front gives nothing, and the last call gives the activate.
  EXPECT_EQ(log,
            (QStringList{QStringLiteral("first.deactivate"), QStringLiteral("first.activate")}));
  EXPECT_TRUE(first->Active());
  EXPECT_FALSE(second->Active());
}

TEST_F(MdiFormsTest, ReleasedChildLeavesTheArea) {
  TForm* form = Child();
  QPointer<QMdiSubWindow> sub = form->MdiSubWindow();
  form->Release();
  QCoreApplication::processEvents();
  // The sub-window goes along with the form, so no empty frame stays in the area.
  EXPECT_TRUE(sub.isNull());
  EXPECT_TRUE(area.subWindowList().isEmpty());
}

TEST_F(GuiTest, HandleExceptionIsSilentForAbortAndUsesOnExceptionWhenSet) {
  Application->HandleException(EAbort());
  EXPECT_TRUE(dialogs.shown.isEmpty());
  Application->HandleException(Exception(QStringLiteral("Empresa não cadastrada.")));
  EXPECT_EQ(dialogs.Texts(), QStringList{QStringLiteral("Empresa não cadastrada.")});
  EXPECT_EQ(dialogs.Types(), QList<TMsgDlgType>{mtError});
  QStringList handled;
  // The handler refers to a local list and stays installed after the test; GuiTest::SetUp clears
  // it before the next one.
  Application->OnException = [&](const std::exception& e) {
    handled.append(QString::fromUtf8(e.what()));
  };
  Application->HandleException(Exception(QStringLiteral("Outro erro.")));
  EXPECT_EQ(handled, QStringList{QStringLiteral("Outro erro.")});
  // Still one dialog, from the error before the handler was set: OnException replaces the message
  // box and does not add to it.
  EXPECT_EQ(dialogs.shown.size(), 1);
}

TEST_F(GuiTest, DialogsGoThroughTheInstalledService) {
  dialogs.answers = {mrYes};
  EXPECT_EQ(MessageDlg(QStringLiteral("Cancelar operação?"), mtConfirmation, mbYes | mbNo, 0),
            mrYes);
  ShowMessage(QStringLiteral("Pronto."));
  EXPECT_EQ(dialogs.Texts(),
            (QStringList{QStringLiteral("Cancelar operação?"), QStringLiteral("Pronto.")}));
}

TEST_F(GuiTest, ScreenCursorShowsTheHourglassAndDefaultRestores) {
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  Screen->SetCursor(crHourGlass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  Screen->SetCursor(crHourGlass);  // nested hourglass sections
  // Qt stacks override cursors, so two pushes would need two restores. A single crDefault must
  // clear both hourglass settings, and a further one below must do no harm.
  Screen->SetCursor(crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Screen->Cursor(), crDefault);
  Screen->SetCursor(crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
