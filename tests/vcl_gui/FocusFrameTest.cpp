// The focus can be seen: a control that takes it, by Tab or by a click, is drawn otherwise
// than without it, in the style's own way; so are the buttons of a message box.
#include <QApplication>
#include <QPushButton>

#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "GuiFixture.h"
#include "common/ModalScript.h"
#include "vcl/StdCtrls.h"

namespace {

// Finds out whether the focus is visible by comparing pictures: a widget is grabbed with and
// without the focus, and the two images must differ. No knowledge of how the style draws the focus
// is needed, but everything else about the widget must be the same in both grabs. On the form the
// edit is the place where the focus rests between checks. The last test does the same for the
// buttons of a real message box, from a script that runs while the box is open.
QImage Drawn(TControl* control) {
  return control->Widget()->grab().toImage();
}

class FocusFrameTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    form = NewForm();
    edit = Place<TEdit>(form, 10, 10, 100, 21);
    check = Place<TCheckBox>(form, 10, 40, 200, 17);
    check->SetCaption(QStringLiteral("Agrupar a quantidade de itens"));
    radio = Place<TRadioButton>(form, 10, 70, 200, 17);
    radio->SetCaption(QStringLiteral("Deprecia integral"));
    // Already checked, so that a click on it changes the focus and not its mark.
    radio->SetChecked(true);
    panel = Place<TPanel>(form, 10, 100, 200, 30);
    // Tab stops at the panel only with this set.
    panel->SetTabStop(true);
    ShowActive(form);
  }

  TForm* form = nullptr;
  TEdit* edit = nullptr;
  TCheckBox* check = nullptr;
  TRadioButton* radio = nullptr;
  TPanel* panel = nullptr;
};

}  // namespace

TEST_F(FocusFrameTest, TabOntoEachControlChangesWhatIsDrawn) {
  edit->SetFocus();
  // The order is that of placing the controls, and each round begins where the previous Tab ended,
  // starting from the edit.
  for (TWinControl* control : std::initializer_list<TWinControl*>{check, radio, panel}) {
    SCOPED_TRACE(control->Widget()->metaObject()->className());
    const QImage before = Drawn(control);
    QTest::keyClick(QtFocus(), Qt::Key_Tab);
    ASSERT_EQ(form->ActiveControl(), control);
    EXPECT_NE(Drawn(control), before);
  }
}

TEST_F(FocusFrameTest, AClickThatGivesTheFocusShowsIt) {
  for (TWinControl* control : std::initializer_list<TWinControl*>{check, radio}) {
    SCOPED_TRACE(control->Widget()->metaObject()->className());
    Click(control->Widget(), QPoint(7, control->Height() / 2));
    ASSERT_EQ(form->ActiveControl(), control);
    // Taken after the click, so it holds the new check mark as well as the focus.
    const QImage focused = Drawn(control);
    edit->SetFocus();
    EXPECT_NE(Drawn(control), focused);
    // A second click on the focused control keeps the frame.
    Click(control->Widget(), QPoint(7, control->Height() / 2));
    // Two clicks bring the check box back to the mark it has in the earlier image; after one click
    // the images would differ by the mark.
    Click(control->Widget(), QPoint(7, control->Height() / 2));
    EXPECT_EQ(Drawn(control), focused);
  }
}

TEST_F(FocusFrameTest, TabOntoEachButtonOfAMessageBoxChangesWhatIsDrawn) {
  SetDialogService(nullptr);  // the real message box
  QStringList visited;
  int changed = 0;
  // The script has to exist before MessageDlg is called, as that call returns only once the box is
  // closed.
  ModalScript script([&](QDialog* box) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    // There are two buttons, so Tab moves to the one without focus each time and two rounds visit
    // both.
    for (int i = 0; i < 2; ++i) {
      QList<QPushButton*> buttons = box->findChildren<QPushButton*>();
      QPushButton* next = nullptr;
      for (QPushButton* button : buttons)
        if (!button->hasFocus()) next = button;
      ASSERT_NE(next, nullptr);
      const QImage before = next->grab().toImage();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ASSERT_TRUE(next->hasFocus());
      visited.append(next->text());
      if (next->grab().toImage() != before) ++changed;
    }
  });
  MessageDlg(QStringLiteral("Cancelar operação?"), mtConfirmation, mbYes | mbNo, 0);
  // The recording service goes back in place before the assertions, which may leave the test
  // early.
  SetDialogService(&dialogs);
  ASSERT_TRUE(script.Ran());
  // An ASSERT inside the script ends only the script, so the counts are checked here as well.
  EXPECT_EQ(visited.size(), 2);
  EXPECT_EQ(changed, 2) << visited.join(QLatin1Char(',')).toStdString();
}
