#pragma once
// Shared set-up of the widget tests: the component layer initialized, a recording dialog
// service with scripted answers (no test ever blocks on a dialog), and helpers that place
// controls and bring a form on screen.

#include <gtest/gtest.h>

#include <QList>
#include <QPoint>
#include <QStringList>
#include <QTest>

#include "Dialogs.h"
#include "Forms.h"

class TRecordingDialogs : public TDialogService {
 public:
  int MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons buttons,
                 int helpContext) override;

  QStringList messages;
  QList<TMsgDlgType> types;
  QList<int> answers;  // taken from the front; mrOk when empty
};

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

  TRecordingDialogs dialogs;
};

// A left-button click at a point of the widget (its middle when none is given).
void Click(QWidget* widget, QPoint at = QPoint());
// The widget that has Qt's keyboard focus.
QWidget* QtFocus();
