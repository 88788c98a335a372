#pragma once
// Shared set-up of the widget tests: the component layer initialized, a recording dialog
// service with scripted answers (no test ever blocks on a dialog), and helpers that place
// controls and bring a form on screen.

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMdiArea>
#include <QPoint>
#include <QTest>

#include "vcl/Forms.h"
#include "common/RecordingDialogs.h"

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A form owned by the application, already created (its create event has run).
  TForm* NewForm(int clientWidth = 400, int clientHeight = 300);
  // Shows the form and waits until its window is active.
  void ShowActive(TCustomForm* form);

  template <class T>
  T* Place(TWinControl* parent, int left, int top, int width, int height) {
    auto* control = new T(parent->ParentForm() ? static_cast<TComponent*>(parent->ParentForm())
                                               : static_cast<TComponent*>(parent));
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
  }

  RecordingDialogs dialogs;
};

// A shown main window with an MDI area that the application's MDI children go into.
class MdiGuiTest : public GuiTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  QMainWindow main;
  QMdiArea area;
};

// A left-button click at a point of the widget (its middle when none is given).
void Click(QWidget* widget, QPoint at = QPoint());
// The widget that has Qt's keyboard focus.
QWidget* QtFocus();
