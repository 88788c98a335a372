#pragma once
// The real wait display: a small framed panel with a spinning arc and a text, laid over the
// window it covers.

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include "hal/Showavi.h"

class WaitIndicator : public QFrame {
 public:
  WaitIndicator(QWidget* over, const QString& text);
  // Moves the animation on by one frame.
  void Advance();
  // Moves it on and paints it at once, without the event loop (while a call blocks).
  void PaintNow();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Place();

  QString text_;
  int angle_ = 0;
  QTimer timer_;
};

class RealWaitDisplay : public TWaitDisplay {
 public:
  void Show(QWidget* over, int kind, const QString& text) override;
  void Hide() override;

 private:
  QPointer<WaitIndicator> indicator_;
};
