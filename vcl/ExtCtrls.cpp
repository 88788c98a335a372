/*
 * Implements the panel as a QFrame that paints its bevel first and then the focus frame and
 * caption over it. TPanel translates its properties into settings of that frame; the caption is
 * read from the panel at each paint, so a change needs no more than a repaint.
 */
#include "vcl/ExtCtrls.h"

#include <QFrame>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "vcl/Forms.h"

namespace {

// A frame that draws the panel's caption in its middle, and the style's focus frame inside
// its bevel while the panel itself has the focus (a panel that is a tab stop).
class TPanelWidget : public QFrame {
 public:
  explicit TPanelWidget(const TPanel* panel) : panel_(panel) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    QPainter painter(this);
    if (hasFocus()) {
      QStyleOptionFocusRect focus;
      focus.initFrom(this);
      focus.rect = contentsRect().adjusted(1, 1, -1, -1);
      focus.backgroundColor = palette().color(QPalette::Window);
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
    if (panel_->Caption().isEmpty()) return;
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignCenter, panel_->Caption());
  }

 private:
  const TPanel* panel_;
};

}  // namespace

// The widget receives this before the panel is fully built, so its constructor may only store the
// pointer.
TPanel::TPanel(TComponent* owner) : TWinControl(owner, new TPanelWidget(this)) {
  SetTabStop(false);
  SetBevelOuter(bvRaised);
  SetColor(clBtnFace);
  SetBounds(0, 0, 185, 41);
}

void TPanel::SetBevelOuter(TBevelCut bevel) {
  bevelOuter_ = bevel;
  // The cast holds because the constructor creates the widget as a TPanelWidget.
  auto* frame = static_cast<QFrame*>(widget_.data());
  switch (bevel) {
    case bvRaised:
      frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
      break;
    case bvLowered:
      frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      break;
    // bvNone and bvSpace both show no frame.
    default:
      frame->setFrameStyle(QFrame::NoFrame);
      break;
  }
}

void TPanel::SetTabStop(bool tabStop) {
  TWinControl::SetTabStop(tabStop);
  // TabFocus leaves clicks out, in line with TakesClickFocus() returning false.
  widget_->setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
}

void TPanel::ApplyCaption() {
  widget_->update();
}

void TPanel::ApplyColor() {
  TWinControl::ApplyColor();
  // A Qt child widget does not fill its background by default, so the colour might not show
  // without this.
  widget_->setAutoFillBackground(true);
}
