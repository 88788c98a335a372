#pragma once
// TButtonFlat: a flat button with a glyph. It never takes the focus, so clicking it leaves
// the focus (and the form's active control) where it was. A user's click runs Click once; a
// disabled button ignores clicks. Click() from code runs OnClick whatever the state, and a
// handler's exception goes to its caller; from a user's click it goes to the application's
// error reporting.
//
// The glyph is one bitmap holding NumGlyphs images side by side: with 2, the image for the
// normal state and the one for the disabled state. The colour of the bitmap's bottom-left
// pixel is drawn transparent.

#include <QImage>
#include <functional>

#include "vcl/Controls.h"
#include "hal/HalExport.h"

class QPainter;
class QToolButton;

class HAL_EXPORT TButtonFlat : public TControl {
 public:
  explicit TButtonFlat(TComponent* owner);

  bool Flat() const { return flat_; }
  void SetFlat(bool flat);
  const QImage& Glyph() const { return glyph_; }
  void SetGlyph(const QImage& glyph);
  // 1 or 2 images in the glyph; with 1 the disabled look is made from the normal image.
  int NumGlyphs() const { return numGlyphs_; }
  void SetNumGlyphs(int count);

 protected:
  void ApplyCaption() override;
  QPalette::ColorRole ColorRole() const override { return QPalette::Button; }

 private:
  QToolButton* Button() const;
  void ApplyGlyph();

  bool flat_ = true;
  QImage glyph_;
  int numGlyphs_ = 1;
};

// A two-state glyph as the buttons take it: 32 x 16 pixels, the normal image on the left and
// its grey copy on the right, on an olive background (red 128, green 128, blue 0) that is
// drawn transparent. `draw` paints the normal image into a 16 x 16 area.
HAL_EXPORT QImage MakeTwoStateGlyph(const std::function<void(QPainter&)>& draw);
