#pragma once
// Pieces of the widget tests: the component layer's application objects with recorded error
// reports, and a script that drives the next modal dialog from the event loop.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "HalTestSupport.h"
#include "vcl/Forms.h"

// Installs the application objects; errors reported from the event loop land in `reported`.
class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeVcl();
    Application->OnException = [this](const std::exception& error) {
      const auto* vclError = dynamic_cast<const Exception*>(&error);
      reported.append(vclError ? vclError->Message() : QString::fromUtf8(error.what()));
    };
  }
  void TearDown() override { Application->OnException = nullptr; }

  RecordingDialogs dialogs;
  QStringList reported;
};

// Runs `script` on the first modal dialog that opens while it exists; a dialog still open
// after the script is rejected, so that no test can hang on one.
class ModalScript {
 public:
  explicit ModalScript(std::function<void(QDialog*)> script) : script_(std::move(script)) {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      timer_.stop();
      ran_ = true;
      script_(dialog);
      if (dialog->isVisible()) dialog->reject();
    });
    timer_.start();
  }
  bool Ran() const { return ran_; }

 private:
  std::function<void(QDialog*)> script_;
  QTimer timer_;
  bool ran_ = false;
};

// Shows the form and waits until it is the active window, so that focus moves are real.
inline void ShowActive(TCustomForm* form) {
  form->Show();
  form->Window()->activateWindow();
  for (int i = 0; i < 200 && !form->Active(); ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_TRUE(form->Active());
}
