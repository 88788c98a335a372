#pragma once
// Routes the mouse presses, keys and focus changes that Qt delivers to the widgets of forms
// through the forms' own focus and key handling (internal to the component layer).

#include <QObject>
#include <QSet>

class QEvent;
class QKeyEvent;
class QMouseEvent;
class QWidget;
class TCustomForm;
class TWinControl;

class TFocusEngine : public QObject {
 public:
  // Installs the engine on the running QApplication once.
  static void Install();

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit TFocusEngine(QObject* parent);
  bool MousePress(QWidget* widget, QMouseEvent* event);
  bool Key(QWidget* widget, QKeyEvent* event);
  bool RouteKey(TCustomForm* form, TWinControl* control, QWidget* widget, QKeyEvent* event);
  void Deliver(QWidget* widget, QKeyEvent* event);
  void FocusChanged(QWidget* now);

  QSet<QEvent*> passthrough_;
  int focusDepth_ = 0;
};
