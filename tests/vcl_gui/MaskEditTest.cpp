// The masked edit with the company code mask "99;0; ": digits only, at most two, blanks for
// empty positions in its value.
#include <QLineEdit>

#include "GuiFixture.h"
#include "vcl/Mask.h"

// Types, clicks and assigns text in one masked edit and compares its value, the text it shows and
// the recorded changes. SetUp leaves the edit blank and focused with the caret on the first
// position, and tests that loop over cases put the caret back there before they type. The change
// handler records the value as read at that moment, so its entries carry the blanks of empty
// positions.
class MaskEditTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    form = NewForm();
    med = Place<TMaskEdit>(form, 10, 10, 31, 21);
    med->SetEditMask(QStringLiteral("99;0; "));
    med->SetMaxLength(2);
    // Attached after the mask and the length are set, so the list holds nothing that setting these
    // two might cause.
    med->OnChange = [this](TObject*) { changes.append(med->Text()); };
    ShowActive(form);
    med->SetFocus();
    static_cast<QLineEdit*>(med->Widget())->home(false);
  }
  TForm* form = nullptr;
  TMaskEdit* med = nullptr;
  QStringList changes;
};

TEST_F(MaskEditTest, UntouchedReadsBlanks) {
  EXPECT_EQ(med->Text(), QStringLiteral("  "));
  EXPECT_TRUE(changes.isEmpty());
}

// A refused character uses up no position: in "a7" the digit still lands first, and "4-5" gives
// "45". In "123" the third digit finds no position left.
TEST_F(MaskEditTest, TypingKeepsAtMostTwoDigits) {
  const struct {
    const char* typed;
    const char* text;
  } cases[] = {{"7", "7 "}, {"a7", "7 "}, {"123", "12"}, {"4-5", "45"}, {"x", "  "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    med->SetText(QString());
    static_cast<QLineEdit*>(med->Widget())->home(false);
    QTest::keyClicks(med->Widget(), QString::fromLatin1(c.typed));
    EXPECT_EQ(med->Text(), QString::fromLatin1(c.text));
  }
}

TEST_F(MaskEditTest, TextFromCodeFillsFromTheLeftAndRunsOnChange) {
  med->SetText(QStringLiteral("07"));
  EXPECT_EQ(med->Text(), QStringLiteral("07"));
  EXPECT_EQ(med->EditText(), QStringLiteral("07"));
  // Four of the assignments so far and below give only three entries: this one repeats the value
  // "07" and is not recorded.
  med->SetText(QStringLiteral("07"));
  med->SetText(QStringLiteral("1"));
  EXPECT_EQ(med->Text(), QStringLiteral("1 "));
  med->SetText(QString());
  EXPECT_EQ(med->Text(), QStringLiteral("  "));
  EXPECT_EQ(changes,
            (QStringList{QStringLiteral("07"), QStringLiteral("1 "), QStringLiteral("  ")}));
}

TEST_F(MaskEditTest, TypingRunsOnChange) {
  QTest::keyClick(med->Widget(), Qt::Key_3);
  EXPECT_EQ(changes, QStringList{QStringLiteral("3 ")});
}

// The second part of the mask decides about the value: with 0 it is "1234", with 1 it is "12/34".
// The third part is the character shown for an empty position, while the value has blanks there:
// one digit gives "1   " but shows "1_/__".
TEST_F(MaskEditTest, LiteralsAreKeptOnlyWhenTheMaskSavesThem) {
  const struct {
    const char* mask;
    const char* typed;
    const char* text;
    const char* shown;
  } cases[] = {{"99/99;0;_", "1234", "1234", "12/34"},
               {"99/99;1;_", "1234", "12/34", "12/34"},
               {"99/99;0;_", "1", "1   ", "1_/__"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    // No text is cleared between the cases. The last one types a single digit and expects three
    // blanks after it, so setting the mask must drop the digits of the case before.
    med->SetEditMask(QString::fromLatin1(c.mask));
    static_cast<QLineEdit*>(med->Widget())->home(false);
    QTest::keyClicks(med->Widget(), QString::fromLatin1(c.typed));
    EXPECT_EQ(med->Text(), QString::fromLatin1(c.text));
    EXPECT_EQ(med->EditText(), QString::fromLatin1(c.shown));
  }
}

TEST_F(MaskEditTest, EnteringByKeyboardSelectsTheTextSoTypingReplacesIt) {
  auto* other = Place<TEdit>(form, 10, 40, 50, 21);
  med->SetText(QStringLiteral("07"));
  // The focus has to leave the masked edit first, so that the Tab below enters it anew.
  other->SetFocus();
  QTest::keyClick(QtFocus(), Qt::Key_Tab);
  ASSERT_EQ(form->ActiveControl(), med);
  // The digit replaces the whole selection. With a mere caret at the start it would overwrite only
  // the "0" and leave "37".
  QTest::keyClick(med->Widget(), Qt::Key_3);
  EXPECT_EQ(med->Text(), QStringLiteral("3 "));
}

TEST_F(MaskEditTest, AClickIntoABlankEditPutsTheCaretOnTheFirstPosition) {
  auto* other = Place<TEdit>(form, 10, 40, 50, 21);
  QWidget* widget = med->Widget();
  const struct {
    const char* where;
    // The edit is 31 wide, so the second point lies at 28, to the right of both blanks; the last
    // one lies at the left border.
    QPoint at;
  } cases[] = {{"middle", widget->rect().center()},
               {"past the blanks", QPoint(widget->width() - 3, widget->height() / 2)},
               {"left edge", QPoint(2, widget->height() / 2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    med->SetText(QString());
    // Takes the focus away, so that the click both enters the edit and places the caret.
    other->SetFocus();
    Click(widget, c.at);
    ASSERT_EQ(form->ActiveControl(), med);
    // Two digits show the caret's position: started on the second position, there would be no room
    // for the "1".
    QTest::keyClicks(widget, QStringLiteral("01"));
    EXPECT_EQ(med->Text(), QStringLiteral("01"));
    // Clicking again into the focused blank edit does the same.
    med->SetText(QString());
    Click(widget, c.at);
    QTest::keyClicks(widget, QStringLiteral("7"));
    EXPECT_EQ(med->Text(), QStringLiteral("7 "));
  }
}

// Without a window manager the window system may deliver the click and the keys to a
// window that Qt does not count as active yet.
TEST_F(MaskEditTest, AClickIntoABlankEditOfAnInactiveWindowPutsTheCaretOnTheFirstPosition) {
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // Makes sure that the second window really took the focus; otherwise this would repeat the click
  // into a focused edit.
  ASSERT_FALSE(med->Widget()->hasFocus());
  Click(med->Widget(), QPoint(med->Width() - 3, med->Height() / 2));
  QTest::keyClicks(med->Widget(), QStringLiteral("01"));
  EXPECT_EQ(med->Text(), QStringLiteral("01"));
}

TEST_F(MaskEditTest, AClickIntoABlankEditWithLiteralsStartsAtTheFirstInputPosition) {
  // Position 0 is the literal "/", so the first place for input is 1. A click at the right end
  // must still lead there, which gives "/12/__".
  med->SetEditMask(QStringLiteral("/99/99;1;_"));
  med->SetFocus();
  Click(med->Widget(), QPoint(med->Width() - 3, med->Height() / 2));
  QTest::keyClicks(med->Widget(), QStringLiteral("12"));
  EXPECT_EQ(med->EditText(), QStringLiteral("/12/__"));
}

TEST_F(MaskEditTest, AClickIntoAFilledEditPlacesTheCaretWhereClicked) {
  med->SetText(QStringLiteral("12"));
  Click(med->Widget(), QPoint(2, med->Height() / 2));
  // The click lands in front of the "1", and typing overwrites instead of inserting: "12" becomes
  // "32".
  QTest::keyClick(med->Widget(), Qt::Key_3);
  EXPECT_EQ(med->Text(), QStringLiteral("32"));
}
