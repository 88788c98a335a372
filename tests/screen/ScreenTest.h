#pragma once
// The fixture of the screen's tests: the screen open and active in its own host (see
// ScreenHarness.h), and the ways a user drives it: keys, clicks, Tab.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include "common/ModalScript.h"  // the lookup lists are modal dialogs
#include "common/QtPrinters.h"
#include "ScreenHarness.h"

class ScreenTest : public ::testing::Test {
 public:
  void SetUp() override {
    screen = host.Open();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->Active());
    host.server.ClearCalls();
  }

  // The control that holds the focus in the screen (its active control).
  TWinControl* Focused() const { return screen->ActiveControl(); }
  QString FocusedName() const { return Focused() ? Focused()->Name() : QStringLiteral("<none>"); }

  // Keys go where the user's keyboard sends them: to the widget that has Qt's focus, or to
  // the screen's window when no widget has it (after a dialog closed, say).
  QWidget* KeyTarget() const {
    if (QWidget* focus = QApplication::focusWidget()) return focus;
    if (QWidget* active = QApplication::activeWindow()) return active;
    return screen->Window();
  }
  void Tab() { QTest::keyClick(KeyTarget(), Qt::Key_Tab); }
  void Type(const QString& text) { QTest::keyClicks(KeyTarget(), text); }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(KeyTarget(), key, modifiers);
  }
  // A left click where a user would click: on the indicator of a check box or radio button,
  // in the middle of anything else.
  static void ClickOn(TControl* control) {
    QWidget* widget = control->Widget();
    const bool indicator = qobject_cast<QAbstractButton*>(widget) &&
                           qobject_cast<QAbstractButton*>(widget)->isCheckable();
    const QPoint at = indicator ? QPoint(7, widget->height() / 2) : widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
  }
  // Focuses the control with a click, as a user would, and replaces its whole text by keys.
  void Retype(TWinControl* edit, const QString& text) {
    edit->SetFocus();
    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_Backspace);
    Type(text);
  }

  // Presses Tab `steps` times; the names of the controls that got the focus.
  QStringList TabThrough(int steps) {
    QStringList visited;
    for (int i = 0; i < steps; ++i) {
      Tab();
      visited.append(FocusedName());
    }
    return visited;
  }

  // Confirm, and Cancel with the answer the user gives to its question.
  void Confirm() { ClickOn(screen->sbtConfirma); }
  void Cancel(int answer) {
    host.dialogs.answers = {answer};
    ClickOn(screen->sbtCancela);
  }
  // How many saves reached the server.
  int Saves() const { return host.server.CalledMethods().count("SetParamEmpresa"); }

  // Types a company code into the code edit and leaves the strip with Tab.
  void LoadCompany(const QString& code) {
    screen->medEmpresa->SetFocus();
    Retype(screen->medEmpresa, code);
    Tab();
  }

  TDataSetState State() const { return screen->cdsParamEmpresa->State(); }
  bool Editing() const { return State() == dsEdit || State() == dsInsert; }

  // The strip as the user sees it: all four parts enabled and the code edit's colour.
  bool StripUnlocked() const {
    return screen->panEmpresa->Enabled() && screen->lblEmpresa->Enabled() &&
           screen->medEmpresa->Enabled() && screen->btpEmpresa->Enabled() &&
           screen->medEmpresa->Color() == clInfoBk;
  }
  bool StripLocked() const {
    return !screen->panEmpresa->Enabled() && !screen->lblEmpresa->Enabled() &&
           !screen->medEmpresa->Enabled() && !screen->btpEmpresa->Enabled() &&
           screen->medEmpresa->Color() == clBtnFace;
  }

  // The radio that is checked ("none" when none is).
  QString CheckedMethod() const {
    QStringList checked;
    for (TRadioButton* radio : {screen->rdbDepreIntegMes, screen->rdbDeprProporMes,
                                screen->rdbAvaliaAquisiMesInici, screen->rdbDepMesSeg})
      if (radio->Checked()) checked.append(radio->Name());
    return checked.isEmpty() ? QStringLiteral("none") : checked.join(QLatin1Char('+'));
  }

  QVariant Stored(const QString& company, const QString& column) {
    return host.server.StoredParam(company, column);
  }

  ScreenHost host;
  TfrmParametroGestao* screen = nullptr;
};
