#pragma once
// Drives the next modal dialog from the event loop.

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QTimer>
#include <functional>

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
