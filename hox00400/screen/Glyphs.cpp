/*
 * Draws a red cross from two round-capped diagonal strokes and returns it as a palette image.
 */
#include "Glyphs.h"

#include <QPainter>

#include "Buttonflat.h"

namespace Glyphs {

QImage Cancel() {
  const QImage glyph = MakeTwoStateGlyph([](QPainter& painter) {
    painter.setPen(QPen(QColor(255, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(3, 3, 12, 12);
    painter.drawLine(12, 3, 3, 12);
  });
  // AvoidDither keeps the colours solid when they are reduced to a palette.
  return glyph.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
}

}  // namespace Glyphs
