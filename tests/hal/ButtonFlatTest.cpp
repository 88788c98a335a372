// TButtonFlat: clicks run OnClick once, the button never takes the focus, a disabled one
// ignores clicks, and the two-state glyph shows its halves with the transparent colour.

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QToolButton>

#include "GuiTestSupport.h"
#include "hal/Buttonflat.h"
#include "vcl/StdCtrls.h"

namespace {

// Sets a flat button beside a focused edit and counts the button's clicks and the edit's exits,
// which shows both that OnClick ran and that the focus stayed put. Clicks come either as mouse
// events on the Qt widget or through Click(), and the two differ in where a handler's exception
// goes. The glyph tests compare single pixels of the icon with an image painted for the purpose.
class ButtonFlatTest : public EditFormTest {
 protected:
  void SetUp() override {
    EditFormTest::SetUp();
    CreateForm(300, 100, 100);
    edit->OnExit = [this](TObject*) { ++exits; };
    button = new TButtonFlat(form);
    button->SetParent(form);
    button->SetBounds(150, 10, 23, 22);
    button->OnClick = [this](TObject* sender) {
      EXPECT_EQ(sender, button);
      ++clicks;
    };
    ShowWithEditFocused();
  }
  // The cast is unchecked and relies on the button being built on a QToolButton.
  QToolButton* Widget() const { return static_cast<QToolButton*>(button->Widget()); }

  TButtonFlat* button = nullptr;
  int clicks = 0;
  int exits = 0;
};

TEST_F(ButtonFlatTest, UserClickRunsOnClickOnceAndKeepsTheFocus) {
  // Precondition: without the focus in the edit at this point, the checks after the click would
  // prove nothing.
  ASSERT_TRUE(edit->Focused());
  QTest::mouseClick(Widget(), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(form->ActiveControl(), edit);
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(Widget()->focusPolicy(), Qt::NoFocus);
}

TEST_F(ButtonFlatTest, ClickFromCodeRunsOnClick) {
  button->Click();
  button->Click();
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(button->Flat());
}

TEST_F(ButtonFlatTest, DisabledButtonIgnoresClicks) {
  button->SetEnabled(false);
  QTest::mouseClick(Widget(), Qt::LeftButton);
  EXPECT_EQ(clicks, 0);
  // Enabling again shows that the ignored click was dropped and not kept for later: the count goes
  // from 0 to 1, not to 2.
  button->SetEnabled(true);
  QTest::mouseClick(Widget(), Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonFlatTest, HandlerErrorGoesToTheCallerOrToErrorReporting) {
  button->OnClick = [](TObject*) { throw Exception(QStringLiteral("Falhou.")); };
  // Click() hands the exception to its caller and reports nothing; the mouse click further down
  // has no such caller, so its error arrives in `reported`.
  EXPECT_THROW(button->Click(), Exception);
  EXPECT_TRUE(reported.isEmpty());
  QTest::mouseClick(Widget(), Qt::LeftButton);
  EXPECT_EQ(reported, QStringList{"Falhou."});
}

TEST_F(ButtonFlatTest, HintShowsAsTooltip) {
  button->SetHint(QStringLiteral("Confirmar"));
  // The hint text and its display are separate settings; the tooltip is checked with both in
  // place.
  button->SetShowHint(true);
  EXPECT_EQ(Widget()->toolTip(), QStringLiteral("Confirmar"));
}

TEST_F(ButtonFlatTest, TwoStateGlyphShowsEachHalfWithTheTransparentColour) {
  // Left half red, right half grey, on olive; the bottom-left pixel is olive.
  QImage glyph(32, 16, QImage::Format_RGB32);
  glyph.fill(QColor(128, 128, 0));
  QPainter painter(&glyph);
  painter.fillRect(QRect(4, 4, 8, 8), QColor(255, 0, 0));
  // x 20 is 16 + 4, the same place in the right half as the red square has in the left one.
  painter.fillRect(QRect(20, 4, 8, 8), QColor(100, 100, 100));
  // The painter has to let go of the image before the button reads it.
  painter.end();
  button->SetNumGlyphs(2);
  button->SetGlyph(glyph);

  const QImage normal = Widget()->icon().pixmap(QSize(16, 16), QIcon::Normal).toImage();
  const QImage disabled = Widget()->icon().pixmap(QSize(16, 16), QIcon::Disabled).toImage();
  ASSERT_EQ(normal.size(), QSize(16, 16));
  ASSERT_EQ(disabled.size(), QSize(16, 16));
  // The bottom-left pixel gives the transparent colour. The top-right pixel, olive as well, must
  // be clear too, so the colour is removed throughout and not just at that corner.
  EXPECT_EQ(qAlpha(normal.pixel(0, 15)), 0);
  EXPECT_EQ(qAlpha(normal.pixel(15, 0)), 0);
  // Pixel (8, 8) lies inside the square, which covers 4 to 11 both ways.
  EXPECT_EQ(QColor(normal.pixel(8, 8)), QColor(255, 0, 0));
  EXPECT_EQ(qAlpha(disabled.pixel(0, 15)), 0);
  EXPECT_EQ(QColor(disabled.pixel(8, 8)), QColor(100, 100, 100));
}

TEST(TwoStateGlyph, NormalLeftGreyRightOnOlive) {
  const QImage glyph = MakeTwoStateGlyph(
      [](QPainter& painter) { painter.fillRect(QRect(4, 4, 8, 8), QColor(0, 0, 255)); });
  ASSERT_EQ(glyph.size(), QSize(32, 16));
  EXPECT_EQ(QColor(glyph.pixel(0, 15)), QColor(128, 128, 0));
  EXPECT_EQ(QColor(glyph.pixel(16, 15)), QColor(128, 128, 0));
  EXPECT_EQ(QColor(glyph.pixel(8, 8)), QColor(0, 0, 255));
  // x 24 is 16 + 8, the counterpart of the blue pixel at (8, 8). Equal red, green and blue make it
  // a grey, and the exact shade is left open.
  const QColor grey(glyph.pixel(24, 8));
  EXPECT_EQ(grey.red(), grey.green());
  EXPECT_EQ(grey.green(), grey.blue());
}

}  // namespace
