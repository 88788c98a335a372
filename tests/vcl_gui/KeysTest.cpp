// Keys: the form's key preview sees each key first; a key-press handler can discard the
// character or replace it.
#include <QLineEdit>

#include "GuiFixture.h"
#include "vcl/Mask.h"
#include "vcl/StdCtrls.h"

// Sends simulated keystrokes to one edit on a form with key preview and checks which handlers run,
// in what order, and what text results. SetUp installs four handlers that write to a shared log; a
// test then replaces the ones it is about and leaves the others logging. A typing key passes
// through the form's key-down, the edit's key-down, the form's key-press and the edit's key-press
// before the character reaches the text. Handlers take the key by reference, so a change made in
// one is what the next one sees.
class KeysTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    form = NewForm();
    form->SetKeyPreview(true);
    edit = Place<TEdit>(form, 10, 10, 120, 21);
    // The last number of the entry is 1 when the form itself is the sender, as in "form.down 88
    // 1".
    form->OnKeyDown = [this](TObject* sender, quint16& key, TShiftState) {
      log.append(QStringLiteral("form.down %1 %2").arg(key).arg(sender == form));
    };
    form->OnKeyPress = [this](TObject*, QChar& key) {
      log.append(QStringLiteral("form.press %1").arg(key.unicode()));
    };
    edit->OnKeyDown = [this](TObject*, quint16& key, TShiftState) {
      log.append(QStringLiteral("edit.down %1").arg(key));
    };
    edit->OnKeyPress = [this](TObject*, QChar& key) {
      log.append(QStringLiteral("edit.press %1").arg(key.unicode()));
    };
    ShowActive(form);
    edit->SetFocus();
  }
  TForm* form = nullptr;
  TEdit* edit = nullptr;
  QStringList log;
};

TEST_F(KeysTest, TheFormSeesEachKeyBeforeTheControl) {
  // Key-down reports the key, 88 for the X key with or without shift; key-press reports the
  // character, 120 for a small "x".
  QTest::keyClick(edit->Widget(), Qt::Key_X);
  EXPECT_EQ(log, (QStringList{QStringLiteral("form.down 88 1"), QStringLiteral("edit.down 88"),
                              QStringLiteral("form.press 120"), QStringLiteral("edit.press 120")}));
  EXPECT_EQ(edit->Text(), QStringLiteral("x"));

  // Without preview the same handlers stay attached to the form, yet only the edit's two entries
  // may appear.
  log.clear();
  form->SetKeyPreview(false);
  QTest::keyClick(edit->Widget(), Qt::Key_Return);
  EXPECT_EQ(log, (QStringList{QStringLiteral("edit.down 13"), QStringLiteral("edit.press 13")}));
}

TEST_F(KeysTest, EscapeAndBackspaceAreCharactersToo) {
  QTest::keyClick(edit->Widget(), Qt::Key_Escape);
  QTest::keyClick(edit->Widget(), Qt::Key_Backspace);
  // Both keys have left their key-down entries in the log as well, so the test looks for single
  // entries instead of comparing the whole list.
  EXPECT_TRUE(log.contains(QStringLiteral("form.press 27")));
  EXPECT_TRUE(log.contains(QStringLiteral("edit.press 8")));
  // Keys that type nothing reach only the key-down handlers.
  log.clear();
  QTest::keyClick(edit->Widget(), Qt::Key_F5);
  EXPECT_EQ(log, (QStringList{QStringLiteral("form.down 116 1"), QStringLiteral("edit.down 116")}));
}

// Traced for "A.,-9": "A" is turned into "a", "." passes, "," and "-" are zeroed, "9" passes,
// which leaves "a.9".
TEST_F(KeysTest, KeyPressFiltersDiscardOrReplaceTheCharacter) {
  const struct {
    const char* typed;
    bool formDiscardsB;
    const char* expected;
  } cases[] = {{"abc", true, "ac"}, {"aAb", false, "aab"}, {"A.,-9", false, "a.9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The edit is shared by all cases; without this the characters of one case would stay in front
    // of the next.
    edit->SetText(QString());
    form->OnKeyPress = [&c](TObject*, QChar& key) {
      if (c.formDiscardsB && key == QLatin1Char('b')) key = QChar(0);
    };
    // The mask filter of the screen: "A" becomes "a"; only ".", "9", "a" and backspace pass.
    edit->OnKeyPress = [](TObject*, QChar& key) {
      if (key == QLatin1Char('A')) key = QLatin1Char('a');
      // "b" and "c" pass here too, so in the case "abc" only the form's handler can have removed
      // the "b".
      if (key != QLatin1Char('.') && key != QLatin1Char('9') && key != QLatin1Char('a') &&
          key != QLatin1Char('b') && key != QLatin1Char('c') && key.unicode() != 8)
        key = QChar(0);
    };
    QTest::keyClicks(edit->Widget(), QString::fromLatin1(c.typed));
    EXPECT_EQ(edit->Text(), QString::fromLatin1(c.expected));
  }
}

TEST_F(KeysTest, ADiscardedBackspaceDeletesNothing) {
  edit->SetText(QStringLiteral("12"));
  // The caret goes behind the "2"; at the start of the text a backspace would delete nothing
  // anyway and the test would prove nothing.
  static_cast<QLineEdit*>(edit->Widget())->end(false);
  edit->OnKeyPress = [](TObject*, QChar& key) {
    if (key.unicode() == 8) key = QChar(0);
  };
  QTest::keyClick(edit->Widget(), Qt::Key_Backspace);
  EXPECT_EQ(edit->Text(), QStringLiteral("12"));
}

TEST_F(KeysTest, TheFormsReplacementIsWhatTheControlSees) {
  form->OnKeyPress = [](TObject*, QChar& key) {
    if (key == QLatin1Char('x')) key = QLatin1Char('y');
  };
  QTest::keyClick(edit->Widget(), Qt::Key_X);
  // The edit's handler from SetUp is still in place and logs 121, the code of "y".
  EXPECT_EQ(log.last(), QStringLiteral("edit.press 121"));
  EXPECT_EQ(edit->Text(), QStringLiteral("y"));
}

TEST_F(KeysTest, ZeroingTheKeyInKeyDownStopsTheControlsKeyDown) {
  form->OnKeyDown = [](TObject*, quint16& key, TShiftState) {
    if (key == VK_DELETE) key = 0;
  };
  edit->SetText(QStringLiteral("12"));
  // With the caret in front of the "1", a Delete that got through would leave "2".
  static_cast<QLineEdit*>(edit->Widget())->home(false);
  QTest::keyClick(edit->Widget(), Qt::Key_Delete);
  // The form's logging handler was replaced above, so an empty log means that neither the edit's
  // key-down nor a key-press handler ran.
  EXPECT_TRUE(log.isEmpty());
  EXPECT_EQ(edit->Text(), QStringLiteral("12"));
}

TEST_F(KeysTest, AKeyHandlersErrorIsReportedAndTheCharacterIsNotTyped) {
  edit->OnKeyPress = [](TObject*, QChar&) { throw Exception(QStringLiteral("Tecla recusada.")); };
  QTest::keyClick(edit->Widget(), Qt::Key_Z);
  // The exception does not leave the key click: its message arrives as the one recorded dialog.
  EXPECT_EQ(dialogs.Texts(), QStringList{QStringLiteral("Tecla recusada.")});
  EXPECT_EQ(edit->Text(), QString());
}

// A key with Alt or Ctrl held (an accelerator that no menu took, a shortcut) types nothing,
// also when the window system gives it the letter's text, as X11 does for Alt+letter. The
// key-down handlers see it; no key-press filter sees it and the edit's text stays.
TEST_F(KeysTest, AKeyWithAltOrCtrlHeldTypesNothing) {
  auto* masked = Place<TMaskEdit>(form, 10, 40, 31, 21);
  masked->SetEditMask(QStringLiteral("99;0; "));
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
  } cases[] = {
      {Qt::Key_J, Qt::AltModifier, "j"},
      {Qt::Key_J, Qt::AltModifier | Qt::ShiftModifier, "J"},
      {Qt::Key_5, Qt::AltModifier, "5"},
      {Qt::Key_J, Qt::ControlModifier | Qt::AltModifier, "j"},
      {Qt::Key_5, Qt::ControlModifier, "5"},
      {Qt::Key_5, Qt::ControlModifier | Qt::AltModifier, "5"},
  };
  for (TWinControl* target : {static_cast<TWinControl*>(edit), static_cast<TWinControl*>(masked)}) {
    target->SetFocus();
    for (const auto& c : cases) {
      SCOPED_TRACE(QStringLiteral("%1 %2").arg(target->ClassName()).arg(c.text).toStdString());
      log.clear();
      const QString before = static_cast<QLineEdit*>(target->Widget())->text();
      QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
      QCoreApplication::sendEvent(target->Widget(), &press);
      EXPECT_EQ(static_cast<QLineEdit*>(target->Widget())->text(), before);
      EXPECT_TRUE(log.filter(QStringLiteral(".press")).isEmpty()) << log.join(", ").toStdString();
      EXPECT_FALSE(log.filter(QStringLiteral("form.down")).isEmpty());
    }
  }
  // Without them the same keys type.
  edit->SetFocus();
  QKeyEvent plain(QEvent::KeyPress, Qt::Key_J, Qt::NoModifier, QStringLiteral("j"));
  QCoreApplication::sendEvent(edit->Widget(), &plain);
  EXPECT_EQ(edit->Text(), QStringLiteral("j"));
}
