// Colours follow the system palette; fonts that Linux lacks map to installed faces at the
// same pixel height; a control without a font of its own takes its parent's.
#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>

#include "vcl/ExtCtrls.h"
#include "GuiFixture.h"
#include "vcl/StdCtrls.h"

TEST_F(GuiTest, SystemColoursAreThePalettesColours) {
  const struct {
    TColor color;
    QPalette::ColorRole role;
  } cases[] = {{clInfoBk, QPalette::ToolTipBase},
               {clBtnFace, QPalette::Button},
               {clWindow, QPalette::Base},
               {clWindowText, QPalette::Text}};
  TForm* form = NewForm();
  auto* edit = Place<TEdit>(form, 10, 10, 100, 21);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.role));
    EXPECT_EQ(ColorToQColor(c.color), QApplication::palette().color(QPalette::Active, c.role));
    edit->SetColor(c.color);
    EXPECT_EQ(edit->Color(), c.color);
    EXPECT_EQ(edit->Widget()->palette().color(QPalette::Base),
              QApplication::palette().color(QPalette::Active, c.role));
  }
}

TEST_F(GuiTest, PlainColoursAreBlueGreenRed) {
  EXPECT_EQ(RGBToColor(128, 128, 0), clOlive);
  EXPECT_EQ(ColorToQColor(clOlive), QColor(128, 128, 0));
  EXPECT_EQ(ColorToQColor(clRed), QColor(255, 0, 0));
}

TEST_F(GuiTest, MissingFacesMapToInstalledFacesAtTheSamePixelHeight) {
  const QStringList installed = QFontDatabase::families();
  const struct {
    const char* name;
    bool fixedPitch;
  } cases[] = {{"MS Sans Serif", false}, {"Tahoma", false}, {"Courier New", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFont font;
    font.SetName(QString::fromLatin1(c.name));
    font.SetHeight(11);
    font.SetStyle(fsBold);
    const QFont qfont = font.ToQFont();
    EXPECT_EQ(qfont.pixelSize(), 11);
    EXPECT_TRUE(qfont.bold());
    const QString family = MapFontFamily(font.Name());
    EXPECT_TRUE(installed.contains(family, Qt::CaseInsensitive)) << family.toStdString();
    if (c.fixedPitch) {
      EXPECT_TRUE(QFontInfo(qfont).fixedPitch()) << family.toStdString();
    }
  }
  // A face that is installed is used as it is.
  ASSERT_FALSE(installed.isEmpty());
  EXPECT_EQ(MapFontFamily(installed.first()), installed.first());
}

TEST_F(GuiTest, PointSizesAtNinetySixPixelsPerInch) {
  TFont font;
  font.SetSize(8);
  EXPECT_EQ(font.Height(), 11);
  font.SetHeight(-12);  // the platform's negative character height
  EXPECT_EQ(font.Height(), 12);
  EXPECT_EQ(font.Size(), 9);
}

TEST_F(GuiTest, ControlsWithoutAFontOfTheirOwnTakeTheirParents) {
  TForm* form = NewForm();
  auto* group = Place<TGroupBox>(form, 0, 0, 300, 200);
  auto* radio = Place<TRadioButton>(group, 10, 20, 200, 17);
  auto* example = Place<TLabel>(group, 10, 50, 100, 13);
  example->Font().SetHeight(12);
  EXPECT_FALSE(example->ParentFont());
  EXPECT_TRUE(radio->ParentFont());

  // A change of the parent's font reaches only the children that follow it.
  group->Font().SetStyle(fsBold);
  group->Font().SetHeight(14);
  EXPECT_TRUE(radio->Font().Style().testFlag(fsBold));
  EXPECT_TRUE(radio->Widget()->font().bold());
  EXPECT_EQ(radio->Widget()->font().pixelSize(), 14);
  EXPECT_EQ(example->Widget()->font().pixelSize(), 12);
  EXPECT_FALSE(example->Widget()->font().bold());

  // A control placed later takes the parent's font as it is then.
  auto* check = Place<TCheckBox>(group, 10, 80, 200, 17);
  EXPECT_TRUE(check->Widget()->font().bold());
}

TEST_F(GuiTest, HintsShowWhereShowHintSaysSo) {
  TForm* form = NewForm();
  auto* panel = Place<TPanel>(form, 0, 0, 100, 100);
  auto* own = Place<TEdit>(panel, 0, 0, 50, 21);
  auto* inherited = Place<TEdit>(panel, 0, 30, 50, 21);
  own->SetHint(QStringLiteral("Cancelar"));
  inherited->SetHint(QStringLiteral("Pesquisar"));
  own->SetShowHint(true);
  EXPECT_FALSE(own->ParentShowHint());
  EXPECT_EQ(own->Widget()->toolTip(), QStringLiteral("Cancelar"));
  EXPECT_EQ(inherited->Widget()->toolTip(), QString());
  panel->SetShowHint(true);
  EXPECT_EQ(inherited->Widget()->toolTip(), QStringLiteral("Pesquisar"));
}

TEST_F(GuiTest, AlignedChildrenFollowTheParentsClientArea) {
  TForm* form = NewForm(400, 300);
  auto* top = Place<TPanel>(form, 5, 5, 50, 30);
  auto* rest = Place<TPanel>(form, 0, 0, 10, 10);
  top->SetAlign(alTop);
  rest->SetAlign(alClient);
  EXPECT_EQ(top->Widget()->geometry(), QRect(0, 0, 400, 30));
  EXPECT_EQ(rest->Widget()->geometry(), QRect(0, 30, 400, 270));
  form->SetClientSize(500, 200);
  EXPECT_EQ(rest->Widget()->geometry(), QRect(0, 30, 500, 170));
  EXPECT_EQ(rest->Width(), 500);
}

// A control of fixed size draws a caption that its font would make too wide for it narrowed
// just enough, in the same face at the same height; given room again, in its own font.
TEST_F(GuiTest, ACaptionTooWideForItsFixedSizeIsNarrowedToFit) {
  TForm* form = NewForm(600, 200);
  auto* label = Place<TLabel>(form, 1, 6, 52, 13);
  label->SetAutoSize(false);
  auto* check = Place<TCheckBox>(form, 10, 40, 150, 17);
  auto* radio = Place<TRadioButton>(form, 10, 70, 150, 17);
  const QString caption = QStringLiteral("Consolida valores por Filial");
  QLabel plainLabel;
  QCheckBox plainCheck;
  QRadioButton plainRadio;
  const struct {
    TControl* control;
    QString caption;
    QWidget* plain;  // a widget of the same class in the control's own font, sized by Qt
  } cases[] = {{label, QStringLiteral("HOX00400"), &plainLabel},
               {check, caption, &plainCheck},
               {radio, caption, &plainRadio}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control->Widget()->metaObject()->className());
    c.control->Font().SetName(QStringLiteral("MS Sans Serif"));
    c.control->Font().SetHeight(11);
    c.control->SetCaption(c.caption);
    const QFont own = c.control->Font().ToQFont();
    c.plain->setFont(own);
    c.plain->setProperty("text", c.caption);
    ASSERT_GT(c.plain->sizeHint().width(), c.control->Width());

    QWidget* widget = c.control->Widget();
    EXPECT_LE(widget->sizeHint().width(), widget->width());
    EXPECT_EQ(widget->font().family(), own.family());
    EXPECT_EQ(widget->font().pixelSize(), own.pixelSize());
    EXPECT_GE(widget->font().stretch(), 80);

    c.control->SetWidth(c.plain->sizeHint().width());
    EXPECT_EQ(widget->sizeHint(), c.plain->sizeHint());
  }
  // A label that sizes itself keeps its own font.
  label->SetWidth(52);
  label->SetAutoSize(true);
  EXPECT_EQ(label->Widget()->sizeHint(), plainLabel.sizeHint());
}
