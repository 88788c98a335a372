#pragma once
// Pieces of the widget tests: the component layer's application objects with recorded error
// reports and dialogs, and a form with an edit for the tests of the controls that sit beside
// one.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStringList>

#include "common/ModalScript.h"
#include "common/QtPrinters.h"
#include "common/RecordingDialogs.h"
#include "common/ReportedErrors.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

// Installs the application objects; errors reported from the event loop land in `reported`.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeVcl();
    RecordReportedErrors(reported);
  }
  void TearDown() override { Application->OnException = nullptr; }

  RecordingDialogs dialogs;
  QStringList reported;
};

// Shows the form and waits until it is the active window, so that focus moves are real.
inline void ShowActive(TCustomForm* form) {
  form->Show();
  form->Window()->activateWindow();
  for (int i = 0; i < 200 && !form->Active(); ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_TRUE(form->Active());
}

// A form of the test's own with an edit at its top left; the form goes with the test.
class EditFormTest : public GuiTest {
 protected:
  void TearDown() override {
    form->Free();
    GuiTest::TearDown();
  }
  // Creates the form with its client size and the edit, `editWidth` wide.
  void CreateForm(int clientWidth, int clientHeight, int editWidth) {
    form = new TForm(nullptr);
    form->SetClientSize(clientWidth, clientHeight);
    edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(10, 10, editWidth, 21);
  }
  // Ends the form's construction, shows it active and puts the focus in the edit.
  void ShowWithEditFocused() {
    form->AfterConstruction();
    ShowActive(form);
    edit->SetFocus();
  }

  TForm* form = nullptr;
  TEdit* edit = nullptr;
};
