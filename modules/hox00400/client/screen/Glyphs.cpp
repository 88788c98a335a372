#include "hox00400/client/screen/Glyphs.h"

#include <QPainter>

#include "hal/Buttonflat.h"

namespace Glyphs {

namespace {
// The 16-colour palette of 4-bit bitmaps: it holds the olive of the transparent background,
// the red of the cross and the greys of the disabled image.
QList<QRgb> SixteenColours() {
  return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
          qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(128, 128, 128),
          qRgb(192, 192, 192), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
          qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}
}  // namespace

QImage Cancel() {
  const QImage glyph = MakeTwoStateGlyph([](QPainter& painter) {
    // Without antialiasing every pixel is the red or the background, both in the palette.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(255, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(3, 3, 12, 12);
    painter.drawLine(12, 3, 3, 12);
  });
  return glyph.convertToFormat(QImage::Format_Indexed8, SixteenColours(),
                               Qt::ThresholdDither | Qt::AvoidDither);
}

}  // namespace Glyphs
