#pragma once
// The image of the screen's own Cancel button: a red cross, as a two-state glyph (normal and
// disabled side by side), reduced to a 16-colour palette.

#include <QImage>

namespace Glyphs {
QImage Cancel();
}  // namespace Glyphs
