// TfrmRotiGeral: a small derived screen sees its five handlers called through the base's
// bindings; Enter moves like Tab; the key handlers preview every key; sbtCancel closes.

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "GuiTestSupport.h"
#include "hal/Frmrotgeral.h"
#include "vcl/StdCtrls.h"

namespace {

// A screen built on the base as the application's screens are: its controls in the data
// area, its handlers calling the base's where the screens do.
class TfrmTeste : public TfrmRotiGeral {
 public:
  // The base constructor has already made the panels, buttons and data area, so they can be used
  // here. The tab order is edtPrimeiro 0, chkMeio 1, edtUltimo 2, which the Enter tests follow.
  explicit TfrmTeste(TComponent* owner) : TfrmRotiGeral(owner) {
    SetName(QStringLiteral("frmTeste"));
    lblCodTela->SetCaption(QStringLiteral("HOX99999"));
    // Alignment comes off first; an aligned control would have its bounds set by its parent.
    grbDadosRel->SetAlign(alNone);
    grbDadosRel->SetBounds(0, 0, 599, 377);
    edtPrimeiro = MakeEdit(10, 0);
    chkMeio = new TCheckBox(this);
    chkMeio->SetParent(grbDadosRel);
    chkMeio->SetBounds(10, 40, 100, 17);
    chkMeio->SetTabOrder(1);
    edtUltimo = MakeEdit(70, 2);
    // Starts disabled so that a test can tell whether the base's FormCreate enabled it.
    sbtCancel->SetEnabled(false);
    // Must stay the last statement: FormCreate logs "built" if it runs after the whole
    // constructor, and "unbuilt" if it is called earlier.
    builtInConstructor = true;
  }

  void FormCreate(TObject* sender) override {
    log.append(QStringLiteral("create:") + (builtInConstructor ? "built" : "unbuilt"));
    EXPECT_EQ(sender, this);
    TfrmRotiGeral::FormCreate(sender);
  }
  // Records the action it is given and leaves it unchanged, so the log shows the default the form
  // proposes.
  void FormClose(TObject* sender, TCloseAction& action) override {
    log.append(QStringLiteral("close:%1").arg(action));
    EXPECT_EQ(sender, this);
  }
  void FormDestroy(TObject* sender) override {
    log.append(QStringLiteral("destroy"));
    EXPECT_EQ(sender, this);
    // Reported through a pointer because the log is destroyed with the screen. The pointer is null
    // for a screen whose test does not set it.
    if (destroyed) *destroyed = true;
  }
  void FormKeyDown(TObject* sender, quint16& key, TShiftState shift) override {
    log.append(QStringLiteral("keydown:%1").arg(key));
    sbtCancel->SetEnabled(true);  // as the screens do, before the base's key handling
    TfrmRotiGeral::FormKeyDown(sender, key, shift);
  }
  void FormKeyPress(TObject*, QChar& key) override {
    log.append(QStringLiteral("keypress:%1").arg(key.unicode()));
    // Setting the key to a null character discards it, so the focused control does not receive the
    // "x".
    if (key == QLatin1Char('x')) key = QChar();
  }

  TEdit* edtPrimeiro;
  TCheckBox* chkMeio;
  TEdit* edtUltimo;
  QStringList log;
  bool builtInConstructor = false;
  bool* destroyed = nullptr;

 private:
  TEdit* MakeEdit(int top, int tabOrder) {
    auto* edit = new TEdit(this);
    edit->SetParent(grbDadosRel);
    edit->SetBounds(10, top, 100, 21);
    edit->SetTabOrder(tabOrder);
    return edit;
  }
};

class RotiGeralTest : public GuiTest {
 protected:
  // The log is cleared last, so the entries from creating and showing the screen do not mix with
  // those of the test. Focus starts on edtPrimeiro, the first control in the tab order.
  void SetUp() override {
    GuiTest::SetUp();
    Application->CreateForm(screen);
    ASSERT_NE(screen, nullptr);
    screen->destroyed = &destroyed;
    ShowActive(screen);
    screen->edtPrimeiro->SetFocus();
    screen->log.clear();
  }
  void TearDown() override {
    // A test may have freed the screen already; the flag set by FormDestroy prevents a second
    // Free.
    if (!destroyed) screen->Free();
    GuiTest::TearDown();
  }
  // Sends the key to whatever has the focus at that moment, so a row of calls follows the focus
  // from control to control. Some widget must have the focus.
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }

  TfrmTeste* screen = nullptr;
  bool destroyed = false;
};

TEST_F(RotiGeralTest, BaseSuppliesItsControlsAndWindowSettings) {
  EXPECT_EQ(screen->panBotoes->Parent(), screen->panMenu);
  EXPECT_EQ(screen->panHelp->Parent(), screen->panMenu);
  EXPECT_EQ(screen->sbtConfirma->Parent(), screen->panBotoes);
  EXPECT_EQ(screen->sbtCancel->Parent(), screen->panBotoes);
  EXPECT_EQ(screen->msgPadrao->Owner(), screen);
  EXPECT_EQ(screen->FindComponent(QStringLiteral("sbtCancel")), screen->sbtCancel);
  EXPECT_EQ(screen->panMenu->Align(), alRight);
  // Left plus width equals the client width: the menu panel touches the right edge.
  EXPECT_EQ(screen->panMenu->Left() + screen->panMenu->Width(), screen->ClientWidth());
  EXPECT_EQ(screen->sbtCancel->Hint(), QStringLiteral("Sair"));
  EXPECT_EQ(screen->sbtConfirma->Hint(), QStringLiteral("Confirmar"));
  EXPECT_EQ(screen->sbtCancel->NumGlyphs(), 2);
  // Two images of 16 by 16 side by side, matching NumGlyphs of 2.
  EXPECT_EQ(screen->sbtCancel->Glyph().size(), QSize(32, 16));
  EXPECT_EQ(screen->Font().Name(), QStringLiteral("MS Sans Serif"));
  EXPECT_EQ(screen->Font().Size(), 8);
  EXPECT_EQ(screen->Color(), clBtnFace);
  EXPECT_TRUE(screen->KeyPreview());
}

// The log must hold exactly one entry, so FormCreate ran once and after the derived constructor
// had finished.
TEST_F(RotiGeralTest, CreateRunsTheDerivedHandlerAfterConstructionAndEnablesSair) {
  TfrmTeste* other = nullptr;
  Application->CreateForm(other);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->log, QStringList{"create:built"});
  // The derived constructor disabled it; the base's FormCreate lets the user leave.
  EXPECT_TRUE(other->sbtCancel->Enabled());
  // The fixture knows nothing of this second screen, so the test frees it.
  other->Free();
}

// Return and the keypad's Enter both go forward, 0 to 1 to 2, and Shift+Return goes back to 1. Tab
// mixed in shows that both keys use the same order.
TEST_F(RotiGeralTest, EnterMovesToTheNextControlLikeTab) {
  Key(Qt::Key_Return);
  EXPECT_EQ(screen->ActiveControl(), screen->chkMeio);
  Key(Qt::Key_Enter);
  EXPECT_EQ(screen->ActiveControl(), screen->edtUltimo);
  Key(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(screen->ActiveControl(), screen->chkMeio);
  Key(Qt::Key_Tab);
  EXPECT_EQ(screen->ActiveControl(), screen->edtUltimo);
  Key(Qt::Key_Return);  // wraps around; the flat buttons are never visited
  EXPECT_EQ(screen->ActiveControl(), screen->edtPrimeiro);
  EXPECT_TRUE(screen->edtPrimeiro->Focused());
}

// Control held down turns the move off, so the focus stays on the first edit.
TEST_F(RotiGeralTest, CtrlEnterDoesNotMove) {
  Key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(screen->ActiveControl(), screen->edtPrimeiro);
}

TEST_F(RotiGeralTest, KeyDownEnablesSairBeforeTheBaseKeyHandling) {
  screen->sbtCancel->SetEnabled(false);
  Key(Qt::Key_F5);
  EXPECT_TRUE(screen->sbtCancel->Enabled());
  // Disabled again so that the second check does not pass on the result of F5. Return must both
  // enable the button and still move the focus.
  screen->sbtCancel->SetEnabled(false);
  Key(Qt::Key_Return);
  EXPECT_TRUE(screen->sbtCancel->Enabled());
  EXPECT_EQ(screen->ActiveControl(), screen->chkMeio);
  // The virtual codes of the function keys are consecutive, so F5 is VK_F1 + 4.
  EXPECT_EQ(screen->log.first(), QStringLiteral("keydown:%1").arg(VK_F1 + 4));
}

TEST_F(RotiGeralTest, FormKeyHandlersPreviewKeysTypedInAnyControl) {
  QTest::keyClicks(screen->edtPrimeiro->Widget(), QStringLiteral("axb"));
  EXPECT_EQ(screen->edtPrimeiro->Text(), QStringLiteral("ab"));  // the preview discarded "x"
  EXPECT_TRUE(screen->log.contains(QStringLiteral("keypress:%1").arg(int('a'))));
  // Key down carries the key's code, the capital letter 'B' even for a typed "b"; key press
  // carries the character itself, hence the small 'a' above.
  EXPECT_TRUE(screen->log.contains(QStringLiteral("keydown:%1").arg(int('B'))));
  screen->log.clear();
  screen->chkMeio->SetFocus();
  QTest::keyClick(screen->chkMeio->Widget(), Qt::Key_Escape);
  // The whole log is compared: Escape in a check box arrives once as key down and then once as key
  // press.
  EXPECT_EQ(screen->log, (QStringList{QStringLiteral("keydown:%1").arg(VK_ESCAPE),
                                      QStringLiteral("keypress:27")}));
}

TEST_F(RotiGeralTest, SairClosesTheScreenAndKeepsTheFocusWhereItWas) {
  auto* button = static_cast<QToolButton*>(screen->sbtCancel->Widget());
  // Without a focus policy a click leaves the focus in the edit, so leaving the screen does not
  // first move out of the field.
  EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(button, Qt::LeftButton);
  // The close handler is the sole entry: no destroy follows, because caHide hides the screen and
  // keeps the object. TearDown frees it later.
  EXPECT_EQ(screen->log, QStringList{QStringLiteral("close:%1").arg(caHide)});
  EXPECT_FALSE(screen->Visible());
  EXPECT_EQ(screen->ActiveControl(), screen->edtPrimeiro);
}

// Checks the fixture's flag, not the log, since the screen is gone after Free. The same flag tells
// TearDown to leave it alone.
TEST_F(RotiGeralTest, FreeRunsTheDerivedDestroyHandlerOnce) {
  screen->Free();
  EXPECT_TRUE(destroyed);
}

}  // namespace
