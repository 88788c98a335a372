#include "hal/Showavi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include "hal/WaitIndicator.h"
#include "vcl/Controls.h"
#include "vcl/ScktComp.h"

TWaitDisplay::~TWaitDisplay() = default;

namespace {
constexpr int kSpinnerSize = 28;
constexpr int kStepDegrees = 30;
constexpr int kFrameMs = 80;
}  // namespace

WaitIndicator::WaitIndicator(QWidget* over, const QString& text) : QFrame(over), text_(text) {
  setObjectName(QStringLiteral("WaitIndicator"));
  setFocusPolicy(Qt::NoFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::ToolTipBase);
  const int textWidth = text_.isEmpty() ? 0 : fontMetrics().horizontalAdvance(text_) + 16;
  resize(kSpinnerSize + 24 + textWidth, kSpinnerSize + 20);
  Place();
  timer_.setInterval(kFrameMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    Advance();
    update();
  });
  timer_.start();
}

void WaitIndicator::Place() {
  if (QWidget* p = parentWidget()) move((p->width() - width()) / 2, (p->height() - height()) / 2);
}

void WaitIndicator::Advance() {
  angle_ = (angle_ + kStepDegrees) % 360;
}

void WaitIndicator::PaintNow() {
  Advance();
  if (isVisible()) repaint();
}

void WaitIndicator::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect spinner(12, 10, kSpinnerSize, kSpinnerSize);
  painter.setPen(QPen(palette().color(QPalette::Mid), 3));
  painter.drawEllipse(spinner);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
  // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the minus sign turns the
  // quarter arc clockwise.
  painter.drawArc(spinner, -angle_ * 16, 90 * 16);
  if (!text_.isEmpty()) {
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawText(QRect(spinner.right() + 12, 0, width() - spinner.right() - 16, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, text_);
  }
}

void RealWaitDisplay::Show(QWidget* over, int /*kind*/, const QString& text) {
  Hide();
  if (!over) return;
  indicator_ = new WaitIndicator(over, text);
  // Painted from the event loop like any widget: a quick call never waits for a paint.
  indicator_->show();
  indicator_->raise();
  QPointer<WaitIndicator> shown = indicator_;
  // A blocking remote call does not run the event loop; once it has waited a frame interval,
  // the socket's wait hook paints the spinner itself, at most once per interval.
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  SetSocketWaitHook([shown, clock] {
    if (shown && clock->elapsed() >= kFrameMs) {
      clock->restart();
      shown->PaintNow();
    }
  });
}

void RealWaitDisplay::Hide() {
  SetSocketWaitHook({});
  // Deleting null does nothing, so Hide also works with no indicator shown.
  delete indicator_.data();
  indicator_.clear();
}

namespace Showavi {
namespace {
RealWaitDisplay& RealDisplay() {
  static RealWaitDisplay display;
  return display;
}
TWaitDisplay* installed = nullptr;
TWaitDisplay& Display() {
  return installed ? *installed : RealDisplay();
}
}  // namespace

void ActiveShowAvi(QWidget* over, int kind, const QString& text) {
  Display().Show(over, kind, text);
}
void ActiveShowAvi(TControl* over, int kind, const QString& text) {
  Display().Show(over ? over->Widget() : nullptr, kind, text);
}
void DeactiveShowAvi() {
  Display().Hide();
}
void SetWaitDisplay(TWaitDisplay* display) {
  // Show and Hide look the display up separately, so a change made while one is shown sends the
  // next Hide to the new one.
  installed = display;
}
}  // namespace Showavi
