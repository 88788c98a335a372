#pragma once
// The wait display: an animated indicator, with a text when given, over a form while a long
// call runs. It never takes the focus and keeps animating while a remote call blocks the
// user-interface thread. Tests replace the display through SetWaitDisplay.

#include <QString>

#include "hal/HalExport.h"

class QWidget;
class TControl;

// What shows and hides the wait display.
class HAL_EXPORT TWaitDisplay {
 public:
  virtual ~TWaitDisplay();
  virtual void Show(QWidget* over, int kind, const QString& text) = 0;
  virtual void Hide() = 0;
};

namespace Showavi {
// Shows the display over the widget (centred on it) or over the control's widget (a form:
// its client area). Kind 6 is the data-transfer indicator; every kind shows the same spinner
// here. A display already shown is replaced.
HAL_EXPORT void ActiveShowAvi(QWidget* over, int kind, const QString& text = QString());
HAL_EXPORT void ActiveShowAvi(TControl* over, int kind, const QString& text = QString());
HAL_EXPORT void DeactiveShowAvi();
// Installs the display (not owned); nullptr restores the real one.
HAL_EXPORT void SetWaitDisplay(TWaitDisplay* display);
}  // namespace Showavi
