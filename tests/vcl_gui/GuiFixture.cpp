#include "GuiFixture.h"

#include <QApplication>

int TRecordingDialogs::MessageDlg(const QString& msg, TMsgDlgType type, TMsgDlgButtons, int) {
  messages.append(msg);
  types.append(type);
  return answers.isEmpty() ? mrOk : answers.takeFirst();
}

void GuiTest::SetUp() {
  InitializeVcl();
  SetDialogService(&dialogs);
  Application->OnException = nullptr;
}

void GuiTest::TearDown() {
  // Every form of a test goes with it, so that the next test starts with none.
  while (Application->ComponentCount() > 0)
    Application->Components(Application->ComponentCount() - 1)->Free();
  QCoreApplication::processEvents();
  SetDialogService(nullptr);
}

TForm* GuiTest::NewForm(int clientWidth, int clientHeight) {
  TForm* form = nullptr;
  Application->CreateForm(form);
  form->SetClientSize(clientWidth, clientHeight);
  return form;
}

void GuiTest::ShowActive(TCustomForm* form) {
  form->Show();
  QWidget* window = form->Window()->window();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

void Click(QWidget* widget, QPoint at) {
  if (at.isNull()) at = widget->rect().center();
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

QWidget* QtFocus() {
  return QApplication::focusWidget();
}
