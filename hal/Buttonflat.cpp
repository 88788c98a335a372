/*
 * Wraps a QToolButton as a control and cuts its icon out of a glyph strip. The setters store their
 * value and pass it to the widget; a new glyph or a new count rebuilds the whole icon through
 * ApplyGlyph, so the two may be set in either order. MakeTwoStateGlyph draws strips that need a
 * count of 2: with the default of 1, both images would show as one icon.
 */
#include "hal/Buttonflat.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>

#include "vcl/Forms.h"

namespace {
constexpr int kGlyphSize = 16;
const QColor kTransparentBackground(128, 128, 0);

// One image of the glyph, with the bottom-left pixel's colour made transparent.
QPixmap Part(const QImage& glyph, int index, int count) {
  // A 32-pixel strip with count 2 gives 16, so index 1 copies columns 16 to 31.
  const int width = glyph.width() / count;
  QImage part =
      glyph.copy(index * width, 0, width, glyph.height()).convertToFormat(QImage::Format_ARGB32);
  // Read from the whole strip, so both images share one transparent colour; the second image's own
  // corner is not consulted.
  const QRgb transparent = glyph.pixel(0, glyph.height() - 1);
  for (int y = 0; y < part.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(part.scanLine(y));
    // Alpha is forced to 255 on both sides, so only the colour counts. Matching pixels inside the
    // drawing turn transparent too.
    for (int x = 0; x < part.width(); ++x)
      if ((line[x] | 0xff000000u) == (transparent | 0xff000000u)) line[x] = qRgba(0, 0, 0, 0);
  }
  return QPixmap::fromImage(part);
}
}  // namespace

TButtonFlat::TButtonFlat(TComponent* owner) : TControl(owner, new QToolButton) {
  QToolButton* button = Button();
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setIconSize(QSize(kGlyphSize, kGlyphSize));
  // The button is also the context object, so the connection ends with the widget.
  QObject::connect(button, &QToolButton::clicked, button,
                   [this] { RunEventHandler([this] { Click(); }); });
  SetBounds(0, 0, 23, 22);
}

QToolButton* TButtonFlat::Button() const {
  // Valid because the constructor hands TControl a QToolButton.
  return static_cast<QToolButton*>(widget_.data());
}

void TButtonFlat::SetFlat(bool flat) {
  flat_ = flat;
  Button()->setAutoRaise(flat);
}

void TButtonFlat::SetGlyph(const QImage& glyph) {
  glyph_ = glyph;
  ApplyGlyph();
}

void TButtonFlat::SetNumGlyphs(int count) {
  // ApplyGlyph divides the width by this count, so it must not be zero: 0 becomes 1 and 5 becomes
  // 2.
  numGlyphs_ = std::clamp(count, 1, 2);
  ApplyGlyph();
}

void TButtonFlat::ApplyGlyph() {
  QIcon icon;
  if (!glyph_.isNull()) {
    icon.addPixmap(Part(glyph_, 0, numGlyphs_), QIcon::Normal);
    if (numGlyphs_ == 2) icon.addPixmap(Part(glyph_, 1, numGlyphs_), QIcon::Disabled);
  }
  Button()->setIcon(icon);
}

void TButtonFlat::ApplyCaption() {
  Button()->setText(Caption());
  Button()->setToolButtonStyle(Caption().isEmpty() ? Qt::ToolButtonIconOnly
                                                   : Qt::ToolButtonTextBesideIcon);
}

QImage MakeTwoStateGlyph(const std::function<void(QPainter&)>& draw) {
  QImage normal(kGlyphSize, kGlyphSize, QImage::Format_ARGB32);
  // `draw` must leave the bottom-left pixel unpainted, since Part takes the transparent colour
  // from there.
  normal.fill(kTransparentBackground);
  {
    QPainter painter(&normal);
    draw(painter);
  }
  QImage glyph(2 * kGlyphSize, kGlyphSize, QImage::Format_ARGB32);
  QPainter painter(&glyph);
  painter.drawImage(0, 0, normal);
  QImage grey = normal;
  for (int y = 0; y < grey.height(); ++y)
    for (int x = 0; x < grey.width(); ++x) {
      const QRgb pixel = grey.pixel(x, y);
      // Background pixels stay olive so that they still match the corner. The others become greys
      // from 128 (black) to 255 (white), which cannot equal olive because its blue is 0.
      if (QColor(pixel) == kTransparentBackground) continue;
      // Lighter greys, as disabled images are drawn.
      const int level = 128 + qGray(pixel) / 2;
      grey.setPixel(x, y, qRgb(level, level, level));
    }
  painter.drawImage(kGlyphSize, 0, grey);
  return glyph;
}
