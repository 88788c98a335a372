// What the user sees of the screen: where the focus is, in the screen and in its lookup
// list; a company code typed after a click anywhere into the empty code edit; every caption
// whole with the installed fonts.

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "ScreenTest.h"

namespace {

QImage Drawn(QWidget* widget) {
  return widget->grab().toImage();
}

bool IsButtonLike(TWinControl* control) {
  return qobject_cast<QAbstractButton*>(control->Widget()) || dynamic_cast<TPanel*>(control);
}

}  // namespace

class LookTest : public ScreenTest {};

TEST_F(LookTest, EachTabOntoACheckBoxRadioOrTheStripChangesWhatIsDrawn) {
  LoadCompany(QStringLiteral("01"));
  screen->dbeVRMINDEPBEM->SetFocus();
  ASSERT_EQ(FocusedName(), QStringLiteral("dbeVRMINDEPBEM"));
  QStringList compared;
  for (int step = 0; step < 6; ++step) {
    // What every control that can take the focus looks like before the Tab.
    QHash<TWinControl*, QImage> before;
    for (TWinControl* control : screen->TabOrderList())
      if (IsButtonLike(control)) before.insert(control, Drawn(control->Widget()));
    Tab();
    TWinControl* now = Focused();
    ASSERT_NE(now, nullptr);
    if (!before.contains(now)) continue;  // an edit: its caret and frame show the focus
    compared.append(now->Name());
    EXPECT_NE(Drawn(now->Widget()), before.value(now)) << now->Name().toStdString();
  }
  EXPECT_EQ(compared, (QStringList{"dbcUtilizaPtrBaix", "dbcAgrupaItem", "rdbDepreIntegMes",
                                   "chkContabeis", "panEmpresa"}));
}

TEST_F(LookTest, EachTabOntoAButtonOfTheLookupListChangesWhatIsDrawn) {
  QStringList compared;
  ModalScript script([&](QDialog* dialog) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    for (int step = 0; step < 4; ++step) {
      QHash<QPushButton*, QImage> before;
      for (QPushButton* button : dialog->findChildren<QPushButton*>())
        before.insert(button, Drawn(button));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      auto* now = qobject_cast<QPushButton*>(QApplication::focusWidget());
      if (!now) continue;
      compared.append(now->text());
      EXPECT_NE(Drawn(now), before.value(now)) << now->text().toStdString();
    }
    dialog->reject();
  });
  ClickOn(screen->btpEmpresa);
  ASSERT_TRUE(script.Ran());
  EXPECT_EQ(compared.size(), 2) << compared.join(QLatin1Char(',')).toStdString();
}

TEST_F(LookTest, TypingAfterAClickAnywhereIntoTheEmptyCodeLoadsTheCompany) {
  QWidget* code = screen->medEmpresa->Widget();
  const struct {
    const char* where;
    QPoint at;
  } cases[] = {{"middle", code->rect().center()},
               {"past the blanks", QPoint(code->width() - 4, code->height() / 2)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    screen->medEmpresa->SetFocus();
    screen->medEmpresa->SetText(QString());
    host.server.ClearCalls();
    QTest::mouseClick(code, Qt::LeftButton, Qt::NoModifier, c.at);
    Type(QStringLiteral("01"));
    EXPECT_EQ(screen->medEmpresa->Text(), QStringLiteral("01"));
    Tab();
    EXPECT_EQ(screen->cdsParamEmpresaCDEMPRESA->AsString(), QStringLiteral("01"));
    EXPECT_EQ(screen->edtEmpresa->Text(), QStringLiteral("Matriz Industrial Ltda."));
    EXPECT_EQ(host.server.CalledMethods(), (QStringList{"GetEmpresa", "GetMaskJaCad"}));
    EXPECT_TRUE(host.dialogs.shown.isEmpty()) << host.dialogs.Texts().join(';').toStdString();
  }
}

// Every caption is measured in the font its widget draws with, against the room the widget
// has for it inside its parent: a label its own width, a check box or radio button what the
// style needs for its indicator and text, a group box its title.
TEST_F(LookTest, NoCaptionIsWiderThanItsControl) {
  const QStringList installed = QFontDatabase::families();
  QStringList measured;
  for (int i = 0; i < screen->ComponentCount(); ++i) {
    auto* control = dynamic_cast<TControl*>(screen->Components(i));
    if (!control || control->Caption().isEmpty() || control == screen) continue;
    QWidget* widget = control->Widget();
    SCOPED_TRACE(control->Name().toStdString());
    const QFontMetrics metrics(widget->font());
    int needed = 0;
    if (qobject_cast<QLabel*>(widget))
      needed = metrics.horizontalAdvance(control->Caption());
    else if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget) ||
             qobject_cast<QGroupBox*>(widget))
      needed = widget->minimumSizeHint().width();
    else
      continue;
    measured.append(control->Name());
    EXPECT_LE(needed, widget->width()) << control->Caption().toStdString();
    // The parent does not cut it either.
    EXPECT_LE(widget->x() + std::min(needed, widget->width()), widget->parentWidget()->width());
    // Drawn with an installed face at the layout's height.
    EXPECT_TRUE(installed.contains(QFontInfo(widget->font()).family()));
    EXPECT_EQ(widget->font().pixelSize(), control->Font().Height());
  }
  for (const char* name : {"lblCodTela", "lblEmpresa", "dbcUtilizaPtrBaix",
                           "rdbAvaliaAquisiMesInici", "chkContabeis", "gpbCalcDepre"})
    EXPECT_TRUE(measured.contains(QLatin1String(name))) << name;
}
