// Click handlers of check boxes and radio buttons, change handlers of edits: from code and
// from the user, and where their exceptions go.
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "GuiFixture.h"
#include "vcl/StdCtrls.h"

namespace {

// Checks when the handlers of controls run and where an exception from them ends up, for changes
// made by code and for those made with mouse or keyboard. The fixture shows a form with three
// radio buttons in a group box, the first one checked. Each of their click handlers logs its index
// and the checked states of all three, so a test sees both how often handlers ran and whether the
// siblings were already cleared. Other controls are placed straight on the form by the tests, and
// reported errors are read from the recorded dialogs.
struct RadioGroup {
  TGroupBox* group;
  TRadioButton* radios[3];
  QStringList log;  // "<index>:<checked states of the three at that moment>"
};

}  // namespace

class ClickTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    form = NewForm();
    g.group = Place<TGroupBox>(form, 0, 0, 300, 120);
    for (int i = 0; i < 3; ++i) {
      g.radios[i] = Place<TRadioButton>(g.group, 10, 20 + i * 22, 200, 17);
      g.radios[i]->SetCaption(QStringLiteral("Radio %1").arg(i));
    }
    // Checked before the handlers are set, so the log starts out empty.
    g.radios[0]->SetChecked(true);
    // The index is captured by value, as the loop has ended when a handler runs.
    for (int i = 0; i < 3; ++i)
      g.radios[i]->OnClick = [this, i](TObject*) {
        QString states;
        for (TRadioButton* r : g.radios)
          states += r->Checked() ? QLatin1Char('1') : QLatin1Char('0');
        g.log.append(QStringLiteral("%1:%2").arg(i).arg(states));
      };
    ShowActive(form);
  }
  TForm* form = nullptr;
  RadioGroup g;
};

TEST_F(ClickTest, RadioFromCodeClearsSiblingsThenClicksOnlyWhenBecomingTrue) {
  g.radios[1]->SetChecked(true);
  // "1:010" means that radio 0 was already cleared when the handler of radio 1 ran. Radio 0 adds
  // no entry for losing its check.
  EXPECT_EQ(g.log, QStringList{QStringLiteral("1:010")});
  g.radios[1]->SetChecked(true);   // already checked: nothing
  g.radios[2]->SetChecked(false);  // unchecking: nothing
  g.radios[1]->SetChecked(false);
  EXPECT_EQ(g.log, QStringList{QStringLiteral("1:010")});
  // Qt's auto-exclusive buttons refuse to uncheck the checked one of a group through
  // setChecked(false), so the widget itself is asked whether the group is now without a check.
  EXPECT_FALSE(static_cast<QRadioButton*>(g.radios[1]->Widget())->isChecked());
}

TEST_F(ClickTest, UserClickOnRadioClicksOnceAndAgainNothing) {
  // The point lies near the left edge and about halfway down the 17 pixels of height, to hit the
  // indicator.
  Click(g.radios[2]->Widget(), QPoint(8, 8));
  EXPECT_EQ(g.log, QStringList{QStringLiteral("2:001")});
  Click(g.radios[2]->Widget(), QPoint(8, 8));
  EXPECT_EQ(g.log.size(), 1);
  EXPECT_TRUE(static_cast<QRadioButton*>(g.radios[2]->Widget())->isChecked());
  EXPECT_FALSE(static_cast<QRadioButton*>(g.radios[0]->Widget())->isChecked());
}

TEST_F(ClickTest, RadioGroupIsTheParentNotTheForm) {
  auto* other = Place<TRadioButton>(form, 10, 150, 200, 17);
  // Exclusion ends at the direct parent: this button sits on the form, the others in the box on
  // that form, and checking one side leaves the other as it was.
  other->SetChecked(true);
  EXPECT_TRUE(g.radios[0]->Checked());
  g.radios[1]->SetChecked(true);
  EXPECT_TRUE(other->Checked());
}

TEST_F(ClickTest, CheckBoxClicksOnEveryChangeFromCodeAndOncePerUserClick) {
  auto* check = Place<TCheckBox>(form, 10, 150, 200, 17);
  check->SetCaption(QStringLiteral("Consolida"));
  int clicks = 0;
  check->OnClick = [&](TObject*) { ++clicks; };
  check->SetChecked(true);
  // The state is the same as before, so the count stays at 1.
  check->SetChecked(true);
  EXPECT_EQ(clicks, 1);
  // Unlike a radio button, a check box also runs its click handler when code unchecks it.
  check->SetChecked(false);
  EXPECT_EQ(clicks, 2);
  Click(check->Widget(), QPoint(8, 8));
  EXPECT_EQ(clicks, 3);
  EXPECT_TRUE(check->Checked());
  EXPECT_EQ(static_cast<QCheckBox*>(check->Widget())->checkState(), Qt::Checked);
  QTest::keyClick(check->Widget(), Qt::Key_Space);
  EXPECT_EQ(clicks, 4);
  EXPECT_FALSE(check->Checked());
  // The third state counts as a change like the other two, and the widget shows it as partially
  // checked.
  check->SetState(cbGrayed);
  EXPECT_EQ(clicks, 5);
  EXPECT_EQ(static_cast<QCheckBox*>(check->Widget())->checkState(), Qt::PartiallyChecked);
}

TEST_F(ClickTest, HandlerErrorsGoToCodeCallersAndFromUsersToTheErrorDialog) {
  g.radios[1]->OnClick = [](TObject*) { throw Exception(QStringLiteral("Falhou o clique.")); };
  // The handler runs inside SetChecked, so its exception reaches the caller and no dialog is
  // shown.
  EXPECT_THROW(g.radios[1]->SetChecked(true), Exception);
  EXPECT_TRUE(dialogs.shown.isEmpty());

  g.radios[2]->OnClick = [](TObject*) { throw Exception(QStringLiteral("Falhou o clique.")); };
  // This click comes through Qt's event handling, which exceptions must not cross, so the error
  // ends in a dialog of type mtError instead.
  Click(g.radios[2]->Widget(), QPoint(8, 8));
  EXPECT_EQ(dialogs.Texts(), QStringList{QStringLiteral("Falhou o clique.")});
  EXPECT_EQ(dialogs.Types().value(0), mtError);

  // The silent abort shows nothing.
  g.radios[0]->OnClick = [](TObject*) { Abort(); };
  // Radio 2 took the check in the step before, so radio 0 becomes checked anew and its handler
  // does run. The dialog count stays at the one from radio 2.
  Click(g.radios[0]->Widget(), QPoint(8, 8));
  EXPECT_EQ(dialogs.shown.size(), 1);
}

TEST_F(ClickTest, EditChangesRunOnEveryChangeFromCodeAndTyping) {
  auto* edit = Place<TEdit>(form, 10, 150, 100, 21);
  QStringList seen;
  // The handler reads the control's text, so the list also shows that the new text is in place
  // when the handler runs.
  edit->OnChange = [&](TObject*) { seen.append(edit->Text()); };
  edit->SetText(QStringLiteral("01"));
  edit->SetText(QStringLiteral("01"));  // the same text is no change
  edit->SetText(QString());
  EXPECT_EQ(seen, (QStringList{QStringLiteral("01"), QString()}));

  edit->SetFocus();
  QTest::keyClicks(edit->Widget(), QStringLiteral("ab"));
  // Typing starts from empty text and gives one call for each key, the backspace included: "a",
  // "ab", "a".
  QTest::keyClick(edit->Widget(), Qt::Key_Backspace);
  EXPECT_EQ(seen, (QStringList{QStringLiteral("01"), QString(), QStringLiteral("a"),
                               QStringLiteral("ab"), QStringLiteral("a")}));
}

TEST_F(ClickTest, EditChangeErrorsGoToCodeCallersAndFromTypingToTheErrorDialog) {
  auto* edit = Place<TEdit>(form, 10, 150, 100, 21);
  edit->OnChange = [](TObject*) { throw Exception(QStringLiteral("Texto recusado.")); };
  EXPECT_THROW(edit->SetText(QStringLiteral("x")), Exception);
  edit->SetFocus();
  // The key reaches the same handler through Qt's event handling, so this time the error goes to
  // the dialog.
  QTest::keyClick(edit->Widget(), Qt::Key_Y);
  EXPECT_EQ(dialogs.Texts(), QStringList{QStringLiteral("Texto recusado.")});
}

TEST_F(ClickTest, MaxLengthLimitsTypingButNotCode) {
  auto* edit = Place<TEdit>(form, 10, 150, 100, 21);
  edit->SetMaxLength(3);
  edit->SetFocus();
  QTest::keyClicks(edit->Widget(), QStringLiteral("abcd"));
  EXPECT_EQ(edit->Text(), QStringLiteral("abc"));
  // QLineEdit cuts a text set from code to its own maximum length, so the control cannot leave
  // this limit to the widget alone: all six characters must stay.
  edit->SetText(QStringLiteral("abcdef"));
  EXPECT_EQ(edit->Text(), QStringLiteral("abcdef"));
}

TEST_F(ClickTest, DisabledLabelIsDrawnGrey) {
  auto* label = Place<TLabel>(form, 10, 150, 100, 13);
  label->SetCaption(QStringLiteral("Ex: a.9999.999"));
  // Bold changes the width of the text after the caption was set, so the width check at the end
  // covers the font as well.
  label->Font().SetStyle(fsBold);
  label->SetEnabled(false);
  EXPECT_FALSE(label->Widget()->isEnabled());
  // Only the colours of the palette are compared; painting a disabled widget with its Disabled
  // group is left to Qt.
  const QPalette palette = label->Widget()->palette();
  EXPECT_NE(palette.color(QPalette::Disabled, QPalette::WindowText),
            palette.color(QPalette::Active, QPalette::WindowText));
  // AutoSize: the label fits its caption.
  EXPECT_GE(label->Width(), label->Widget()->sizeHint().width());
}
