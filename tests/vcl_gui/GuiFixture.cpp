/*
 * Prepares and clears up each GUI test around the shared Application object, with MDI tests adding
 * a main window and its area. On the way out the forms are freed first and only then is the area
 * detached. The helpers create and activate forms, send clicks and read Qt's focus.
 */
#include "GuiFixture.h"

#include <QApplication>

void GuiTest::SetUp() {
  InitializeVcl();
  Application->OnException = nullptr;
}

void GuiTest::TearDown() {
  // Every form of a test goes with it, so that the next test starts with none.
  while (Application->ComponentCount() > 0)
    Application->Components(Application->ComponentCount() - 1)->Free();
  QCoreApplication::processEvents();
}

void MdiGuiTest::SetUp() {
  GuiTest::SetUp();
  main.resize(1400, 900);
  main.setCentralWidget(&area);
  Application->SetMdiArea(&area);
  main.show();
  main.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
}

void MdiGuiTest::TearDown() {
  GuiTest::TearDown();
  Application->SetMdiArea(nullptr);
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
  // QPoint(0, 0) counts as null, so it means the centre, not the top-left corner.
  if (at.isNull()) at = widget->rect().center();
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, at);
}

QWidget* QtFocus() {
  return QApplication::focusWidget();
}
