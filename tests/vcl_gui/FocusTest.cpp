// Focus: enter and exit events follow the form's active control; an exit that raises keeps
// the focus and swallows the move's click; disabled and hidden controls take no focus; Tab
// follows the per-parent tab order.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMainWindow>
#include <QMdiArea>
#include <QRadioButton>

#include "vcl/ExtCtrls.h"
#include "GuiFixture.h"
#include "vcl/Mask.h"
#include "vcl/StdCtrls.h"

namespace {

// A form shaped like the parameter screen: a company strip that is a tab stop, nested group
// boxes with edits, check boxes and radio buttons, and a disabled and a hidden edit.
class TLayoutForm : public TForm {
 public:
  explicit TLayoutForm(TComponent* owner) : TForm(owner) {
    SetClientSize(655, 377);
    panEmpresa = Add<TPanel>(this, 0, 0, 0, 599, 30);
    panEmpresa->SetTabStop(true);
    medEmpresa = Add<TMaskEdit>(panEmpresa, 0, 93, 5, 31, 21);
    medEmpresa->SetEditMask(QStringLiteral("99;0; "));
    edtEmpresa = Add<TEdit>(panEmpresa, 1, 154, 5, 438, 21);
    edtEmpresa->SetEnabled(false);
    grbDadosRel = Add<TGroupBox>(this, 1, 0, 31, 599, 289);
    grbParamGerais = Add<TGroupBox>(grbDadosRel, 0, 7, 9, 585, 124);
    // The tab orders passed here differ from the creation order: dbeMask has 3, dbeValor 4,
    // dbcUtiliza 5 and dbcAgrupa 6, so Tab goes through the two edits before the two check boxes.
    dbcUtiliza = Add<TCheckBox>(grbParamGerais, 5, 7, 16, 339, 17);
    dbeMask = Add<TEdit>(grbParamGerais, 3, 218, 42, 95, 21);
    dbeValor = Add<TEdit>(grbParamGerais, 4, 218, 68, 95, 21);
    dbcAgrupa = Add<TCheckBox>(grbParamGerais, 6, 7, 99, 339, 17);
    hidden = Add<TEdit>(grbParamGerais, 0, 217, 127, 40, 21);
    // The hidden edit holds tab order 0 in its group, so a Tab search that failed to skip
    // invisible controls would stop here before dbeMask.
    hidden->SetVisible(false);
    gpbCalc = Add<TGroupBox>(grbDadosRel, 1, 7, 136, 585, 144);
    for (int i = 0; i < 4; ++i) {
      // The fourth radio takes tab order 4 and leaves 3 to dbeDia, which therefore comes between
      // rdb[2] and rdb[3] in the Tab sequence. The tops run 24, 46, 68, 90, which puts dbeDia, at
      // 89, beside the last radio.
      rdb[i] = Add<TRadioButton>(gpbCalc, i == 3 ? 4 : i, 11, 24 + 22 * i, 471, 17);
      rdb[i]->SetCaption(QStringLiteral("Metodo %1").arg(i + 1));
    }
    dbeDia = Add<TEdit>(gpbCalc, 3, 347, 89, 34, 21);
    dbeDia->SetEnabled(false);
    rdb[0]->SetChecked(true);
    GroupBox1 = Add<TGroupBox>(this, 3, 0, 321, 599, 50);
    chkContabeis = Add<TCheckBox>(GroupBox1, 0, 9, 21, 425, 17);
    dbcUtiliza->SetCaption(QStringLiteral("Reutilizar"));
    dbcAgrupa->SetCaption(QStringLiteral("Agrupar"));
    chkContabeis->SetCaption(QStringLiteral("Consolida"));
    // edtEmpresa and hidden are left out, so the log can never show an event of theirs; tests that
    // aim focus at them check ActiveControl and the absence of an exit from the control left.
    for (TWinControl* c : std::initializer_list<TWinControl*>{
             panEmpresa, medEmpresa, grbDadosRel, grbParamGerais, dbeMask, dbeValor, dbcUtiliza,
             dbcAgrupa, gpbCalc, rdb[0], rdb[1], rdb[2], rdb[3], dbeDia, GroupBox1, chkContabeis}) {
      c->OnEnter = [this, c](TObject*) { log.append(c->Name() + QStringLiteral(".enter")); };
      c->OnExit = [this, c](TObject*) { log.append(c->Name() + QStringLiteral(".exit")); };
    }
  }

  template <class T>
  T* Add(TWinControl* parent, int tabOrder, int left, int top, int width, int height) {
    auto* control = new T(this);
    // The count is read after the constructor has registered the control with the form, so each
    // control gets its own number and the log entries built from Name() stay distinct.
    control->SetName(QStringLiteral("c%1").arg(ComponentCount()));
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    control->SetTabOrder(tabOrder);
    return control;
  }

  TPanel* panEmpresa;
  TMaskEdit* medEmpresa;
  TEdit* edtEmpresa;
  TGroupBox* grbDadosRel;
  TGroupBox* grbParamGerais;
  TCheckBox* dbcUtiliza;
  TEdit* dbeMask;
  TEdit* dbeValor;
  TCheckBox* dbcAgrupa;
  TEdit* hidden;
  TGroupBox* gpbCalc;
  TRadioButton* rdb[4];
  TEdit* dbeDia;
  TGroupBox* GroupBox1;
  TCheckBox* chkContabeis;
  // Events in the order they ran, shared by all handlers of one form. Tests clear it after their
  // preparation, since showing and focusing also write to it.
  QStringList log;
};

QString N(TControl* c, const char* event) {
  return c->Name() + QLatin1String(event);
}

}  // namespace

class FocusTest : public GuiTest {
 protected:
  // Each test starts with the form active, the focus in the strip's edit and an empty log. The
  // clear has to come last, because SetFocus logs its own events.
  void SetUp() override {
    GuiTest::SetUp();
    Application->CreateForm(f);
    ShowActive(f);
    f->medEmpresa->SetFocus();
    f->log.clear();
  }
  // Not deleted here: GuiTest::TearDown frees every component that Application owns, this form
  // included.
  TLayoutForm* f = nullptr;
};

TEST_F(FocusTest, SetFocusRightAfterShowFocusesTheControl) {
  TLayoutForm* other = nullptr;
  Application->CreateForm(other);
  // There is no wait for the window to become active, so SetFocus has to set the active control
  // and run the enter event even if the window system has not yet activated the form.
  other->Show();
  other->dbeMask->SetFocus();
  EXPECT_EQ(other->ActiveControl(), other->dbeMask);
  EXPECT_TRUE(other->log.contains(N(other->dbeMask, ".enter")));
}

TEST_F(FocusTest, TabLeavingTheStripRunsExitsInnermostFirstThenEntersOutermostFirst) {
  EXPECT_EQ(QtFocus(), f->medEmpresa->Widget());
  QTest::keyClick(QtFocus(), Qt::Key_Tab);
  EXPECT_EQ(f->ActiveControl(), f->dbeMask);
  EXPECT_EQ(QtFocus(), f->dbeMask->Widget());
  // The two controls share only the form as an ancestor, so the whole chain on each side changes:
  // edit then strip going out, outer group, inner group, then edit coming in. The disabled
  // edtEmpresa and the hidden edit are passed over on the way.
  EXPECT_EQ(f->log, (QStringList{N(f->medEmpresa, ".exit"), N(f->panEmpresa, ".exit"),
                                 N(f->grbDadosRel, ".enter"), N(f->grbParamGerais, ".enter"),
                                 N(f->dbeMask, ".enter")}));
}

TEST_F(FocusTest, ClickMovesRunTheSameEventsAndMovesInsideTheStripRunNoStripExit) {
  Click(f->dbeValor->Widget());
  EXPECT_EQ(f->ActiveControl(), f->dbeValor);
  EXPECT_EQ(f->log, (QStringList{N(f->medEmpresa, ".exit"), N(f->panEmpresa, ".exit"),
                                 N(f->grbDadosRel, ".enter"), N(f->grbParamGerais, ".enter"),
                                 N(f->dbeValor, ".enter")}));
  f->log.clear();
  f->panEmpresa->SetFocus();
  f->log.clear();
  QTest::keyClick(QtFocus(), Qt::Key_Tab);  // panel -> its own edit
  EXPECT_EQ(f->ActiveControl(), f->medEmpresa);
  // The strip contains its edit, so it is not left when the focus moves inwards, and only the
  // edit's enter is logged.
  EXPECT_EQ(f->log, QStringList{N(f->medEmpresa, ".enter")});
}

TEST_F(FocusTest, TabVisitsTheLayoutsOrder) {
  f->panEmpresa->SetFocus();
  // The eight stops end where they began, which checks the wrap-around too. Missing from the list
  // are the disabled edtEmpresa and dbeDia, the hidden edit, and the three unchecked radios.
  const QList<TWinControl*> expected = {f->medEmpresa, f->dbeMask, f->dbeValor,     f->dbcUtiliza,
                                        f->dbcAgrupa,  f->rdb[0],  f->chkContabeis, f->panEmpresa};
  for (TWinControl* next : expected) {
    QTest::keyClick(QtFocus(), Qt::Key_Tab);
    EXPECT_EQ(f->ActiveControl(), next) << next->Name().toStdString();
    EXPECT_EQ(QtFocus(), next->Widget());
  }
  // Backwards from the strip's edit comes the strip itself.
  f->medEmpresa->SetFocus();
  QTest::keyClick(QtFocus(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(f->ActiveControl(), f->panEmpresa);
}

TEST_F(FocusTest, ARadioButtonIsATabStopOnlyWhileChecked) {
  // Checking the third radio unchecks the first, so Tab from dbcAgrupa passes rdb[0] and rdb[1].
  // The second Tab then passes the disabled dbeDia and the unchecked rdb[3] to reach the next
  // group.
  f->rdb[2]->SetChecked(true);
  f->dbcAgrupa->SetFocus();
  QTest::keyClick(QtFocus(), Qt::Key_Tab);
  EXPECT_EQ(f->ActiveControl(), f->rdb[2]);
  QTest::keyClick(QtFocus(), Qt::Key_Tab);
  EXPECT_EQ(f->ActiveControl(), f->chkContabeis);
  // An enabled day edit after the checked radio is a stop of its own.
  f->dbeDia->SetEnabled(true);
  f->rdb[2]->SetFocus();
  QTest::keyClick(QtFocus(), Qt::Key_Tab);
  EXPECT_EQ(f->ActiveControl(), f->dbeDia);
}

TEST_F(FocusTest, ArrowKeysMoveAmongRadiosAndCheckThem) {
  int clicks = 0;
  f->rdb[1]->OnClick = [&](TObject*) { ++clicks; };
  f->rdb[0]->SetFocus();
  QTest::keyClick(QtFocus(), Qt::Key_Down);
  EXPECT_EQ(f->ActiveControl(), f->rdb[1]);
  EXPECT_TRUE(f->rdb[1]->Checked());
  EXPECT_FALSE(f->rdb[0]->Checked());
  // One key press both moves the focus and checks the radio, yet the click handler must run once,
  // not once for each effect.
  EXPECT_EQ(clicks, 1);
}

TEST_F(FocusTest, DisabledHiddenAndInsideDisabledControlsTakeNoFocus) {
  for (TWinControl* c : std::initializer_list<TWinControl*>{f->edtEmpresa, f->hidden}) {
    EXPECT_FALSE(c->CanFocus());
    // SetFocus on a control that cannot take the focus is a silent no-op here: an exception would
    // fail the test.
    c->SetFocus();
    EXPECT_EQ(f->ActiveControl(), f->medEmpresa);
  }
  Click(f->edtEmpresa->Widget());
  EXPECT_EQ(f->ActiveControl(), f->medEmpresa);
  // dbeMask itself stays enabled; CanFocus must also look at its ancestors. Tab then skips the
  // whole disabled group and lands on the checked radio of the next one.
  f->grbParamGerais->SetEnabled(false);
  EXPECT_FALSE(f->dbeMask->CanFocus());
  f->dbeMask->SetFocus();
  EXPECT_EQ(f->ActiveControl(), f->medEmpresa);
  EXPECT_TRUE(f->log.isEmpty());
  QTest::keyClick(QtFocus(), Qt::Key_Tab);
  EXPECT_EQ(f->ActiveControl(), f->rdb[0]);
}

TEST_F(FocusTest, NoFocusWhileTheFormIsNotOnScreen) {
  TLayoutForm* hiddenForm = nullptr;
  Application->CreateForm(hiddenForm);
  // The form was created but never shown, so the request is dropped: no active control is
  // remembered and no enter event runs.
  hiddenForm->dbeMask->SetFocus();
  EXPECT_EQ(hiddenForm->ActiveControl(), nullptr);
  EXPECT_TRUE(hiddenForm->log.isEmpty());
}

TEST_F(FocusTest, DisablingTheFocusedControlRunsItsExit) {
  f->dbeMask->SetFocus();
  f->log.clear();
  f->dbeMask->SetEnabled(false);
  EXPECT_EQ(f->ActiveControl(), nullptr);
  // Only the first entry is checked, as exits of the surrounding groups may follow. value(0)
  // yields an empty string for an empty log, so a missing event fails the comparison instead of
  // crashing.
  EXPECT_EQ(f->log.value(0), N(f->dbeMask, ".exit"));
  QTest::keyClick(QtFocus(), Qt::Key_Tab);
  // With no active control, Tab starts from the beginning of the form's order, and the strip is
  // first with tab order 0.
  EXPECT_EQ(f->ActiveControl(), f->panEmpresa);
}

TEST_F(FocusTest, ARefusedExitKeepsTheFocusAndTheClickDoesNotToggle) {
  int clicks = 0;
  f->dbcUtiliza->OnClick = [&](TObject*) { ++clicks; };
  f->rdb[1]->OnClick = [&](TObject*) { ++clicks; };
  // This replaces the logging handler of the strip. It asks for the focus back while the exit is
  // still running and then raises, so the nested SetFocus must neither start another round of
  // exits nor be undone by the exception.
  f->panEmpresa->OnExit = [this](TObject*) {
    f->medEmpresa->SetFocus();
    throw Exception(QStringLiteral("Empresa deve ser informada."));
  };
  // The point near the left edge falls on the check mark. The centre of a control 339 pixels wide
  // could miss the part of a Qt check box that reacts to clicks, and the test would then pass for
  // the wrong reason.
  Click(f->dbcUtiliza->Widget(), QPoint(8, 8));
  Click(f->rdb[1]->Widget(), QPoint(8, 8));
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(f->dbcUtiliza->Checked());
  // The control's own state and the Qt widget's are checked separately, because the widget could
  // toggle by itself while Checked() stays false.
  EXPECT_FALSE(static_cast<QCheckBox*>(f->dbcUtiliza->Widget())->isChecked());
  EXPECT_TRUE(f->rdb[0]->Checked());
  EXPECT_FALSE(f->rdb[1]->Checked());
  EXPECT_EQ(f->ActiveControl(), f->medEmpresa);
  EXPECT_EQ(QtFocus(), f->medEmpresa->Widget());
  // Each of the two clicks ran the exit again and reported its error once.
  EXPECT_EQ(dialogs.shown.size(), 2);
  EXPECT_EQ(dialogs.Texts().value(0), QStringLiteral("Empresa deve ser informada."));

  // From code the exit's error goes to the caller, and the focus stays.
  EXPECT_THROW(f->dbeMask->SetFocus(), Exception);
  EXPECT_EQ(f->ActiveControl(), f->medEmpresa);
}

TEST_F(FocusTest, AnExitThatRaisesWithoutMovingTheFocusKeepsItOnTheControlLeft) {
  // The edit's exit has already run when the strip's raises, so the move is abandoned halfway and
  // the edit must become a control that can be left again.
  f->panEmpresa->OnExit = [](TObject*) { Abort(); };
  QTest::keyClick(QtFocus(), Qt::Key_Tab);
  EXPECT_EQ(f->ActiveControl(), f->medEmpresa);
  EXPECT_EQ(QtFocus(), f->medEmpresa->Widget());
  EXPECT_TRUE(dialogs.shown.isEmpty());  // the silent abort shows nothing
  // The next attempt runs the exits again.
  f->log.clear();
  f->panEmpresa->OnExit = nullptr;
  QTest::keyClick(QtFocus(), Qt::Key_Tab);
  EXPECT_EQ(f->ActiveControl(), f->dbeMask);
  // The edit's exit shows up a second time, so the abandoned attempt did not leave it marked as
  // already exited.
  EXPECT_EQ(f->log.value(0), N(f->medEmpresa, ".exit"));
}

TEST_F(FocusTest, AnExitThatMovesTheFocusElsewhereWins) {
  f->rdb[2]->SetChecked(true);
  f->dbeDia->SetEnabled(true);
  f->rdb[2]->SetFocus();
  f->log.clear();
  // The handler moves the focus from rdb[2] to dbeDia while the click is taking it to
  // chkContabeis. The nested move wins, and the click must not toggle the box it was aimed at.
  f->rdb[2]->OnExit = [this](TObject*) { f->dbeDia->SetFocus(); };
  Click(f->chkContabeis->Widget(), QPoint(8, 8));
  EXPECT_EQ(f->ActiveControl(), f->dbeDia);
  EXPECT_EQ(QtFocus(), f->dbeDia->Widget());
  EXPECT_FALSE(f->chkContabeis->Checked());
  // dbeDia shares gpbCalc with the radio, so no group is left or entered. The radio's own exit is
  // missing because its logging handler was replaced above.
  EXPECT_EQ(f->log, (QStringList{N(f->dbeDia, ".enter")}));
}

TEST_F(FocusTest, AnExitThatLocksTheTabTargetSendsTheFocusToTheNextStop) {
  // Leaving the strip loads a record whose mask may no longer change.
  f->panEmpresa->OnExit = [this](TObject*) { f->dbeMask->SetEnabled(false); };
  QTest::keyClick(QtFocus(), Qt::Key_Tab);
  // dbeMask was the target when Tab was pressed, but the exit disabled it. The target has to be
  // checked again after the exits, and the search goes on to tab order 4.
  EXPECT_EQ(f->ActiveControl(), f->dbeValor);
  EXPECT_EQ(QtFocus(), f->dbeValor->Widget());
  EXPECT_TRUE(f->log.contains(N(f->dbeValor, ".enter")));
  EXPECT_FALSE(f->log.contains(N(f->dbeMask, ".enter")));
}

TEST_F(FocusTest, ADialogOrAnotherWindowRunsNoExit) {
  QDialog dialog;
  dialog.resize(200, 100);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  // Qt's focus has left the edit, while the form must go on treating it as the active control, so
  // that coming back needs neither an exit nor an enter.
  EXPECT_NE(QtFocus(), f->medEmpresa->Widget());
  dialog.hide();
  f->Widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f->Widget()));
  EXPECT_TRUE(f->log.isEmpty()) << f->log.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(f->ActiveControl(), f->medEmpresa);
  EXPECT_EQ(QtFocus(), f->medEmpresa->Widget());
}

// The main window is also the application's, as in the host.
class MdiFocusTest : public MdiGuiTest {
 protected:
  void SetUp() override {
    MdiGuiTest::SetUp();
    Application->SetMainWindow(&main);
  }
  // The forms are freed while the main window is still registered; the pointer is cleared
  // afterwards because main belongs to the fixture and is destroyed with it.
  void TearDown() override {
    MdiGuiTest::TearDown();
    Application->SetMainWindow(nullptr);
  }
  TLayoutForm* Child() {
    TLayoutForm* form = nullptr;
    Application->CreateForm(form);
    // The style is set before Show, so that the form appears inside the MDI area and not as a
    // window of its own.
    form->SetFormStyle(fsMDIChild);
    form->Show();
    return form;
  }
};

TEST_F(MdiFocusTest, AnotherMdiChildRunsNoExitOfTheFirst) {
  TLayoutForm* first = Child();
  first->medEmpresa->SetFocus();
  TLayoutForm* second = Child();
  EXPECT_EQ(area.activeSubWindow(), second->MdiSubWindow());
  first->log.clear();
  second->log.clear();
  Click(second->dbeValor->Widget());
  EXPECT_EQ(second->ActiveControl(), second->dbeValor);
  EXPECT_TRUE(first->log.isEmpty()) << first->log.join(QLatin1Char(' ')).toStdString();
  area.setActiveSubWindow(first->MdiSubWindow());
  EXPECT_EQ(first->ActiveControl(), first->medEmpresa);
  EXPECT_EQ(QtFocus(), first->medEmpresa->Widget());
  // Returning to the first child restores its Qt focus without logging even an enter, since its
  // active control did not change meanwhile.
  EXPECT_TRUE(first->log.isEmpty()) << first->log.join(QLatin1Char(' ')).toStdString();
  EXPECT_FALSE(second->log.contains(N(second->dbeValor, ".exit")));
}

TEST_F(MdiFocusTest, FirstActivationCanFocusAControlOfTheStrip) {
  // The screen's pattern: on its first activation the form focuses the company code.
  TLayoutForm* form = nullptr;
  Application->CreateForm(form);
  form->SetFormStyle(fsMDIChild);
  bool first = true;
  form->OnActivate = [&](TObject*) {
    // The flag limits this to the first activation; later ones would otherwise pull the focus back
    // to the company code. It is already false when Show returns, so the event runs within Show.
    if (first) form->medEmpresa->SetFocus();
    first = false;
  };
  form->Show();
  EXPECT_FALSE(first);
  EXPECT_EQ(form->ActiveControl(), form->medEmpresa);
  EXPECT_EQ(QtFocus(), form->medEmpresa->Widget());
  EXPECT_FALSE(form->log.contains(N(form->panEmpresa, ".exit")));
  EXPECT_TRUE(form->log.contains(N(form->medEmpresa, ".enter")));
}
