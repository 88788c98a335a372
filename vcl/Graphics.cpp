/*
 * Turns the layer's colours and fonts into Qt ones. Colours are resolved against the application
 * palette on each call, so a palette change shows at the next conversion. A TFont keeps the
 * requested face name as given; only ToQFont maps it to an installed family. The setters and
 * Assign compare first and reach Changed only on a real difference, after the fields are written,
 * so an OnChange handler reads the new state.
 */
#include "vcl/Graphics.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <cstdlib>

namespace {

// The palette role of each system colour that the layer knows.
bool SystemRole(TColor color, QPalette::ColorRole& role) {
  switch (color) {
    case clWindow:
      role = QPalette::Base;
      return true;
    case clWindowText:
      role = QPalette::Text;
      return true;
    case clBtnFace:
      role = QPalette::Button;
      return true;
    case clBtnText:
      role = QPalette::ButtonText;
      return true;
    case clHighlight:
      role = QPalette::Highlight;
      return true;
    case clInfoBk:
      role = QPalette::ToolTipBase;
      return true;
    case clInfoText:
      role = QPalette::ToolTipText;
      return true;
    default:
      return false;
  }
}

bool IsInstalled(const QString& family) {
  return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

QString FirstInstalled(const QStringList& candidates, QFont::StyleHint hint) {
  for (const QString& family : candidates)
    if (IsInstalled(family)) return family;
  // With no candidate installed, the style hint alone goes to Qt's font matching, and the family
  // it resolves to is returned.
  QFont probe;
  probe.setStyleHint(hint);
  probe.setFamily(QString());
  return QFontInfo(probe).family();
}

}  // namespace

TColor RGBToColor(int red, int green, int blue) {
  // Each component keeps only its low byte: (255, 128, 0) gives 0x0080FF, while 256 wraps to 0.
  return static_cast<TColor>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

QColor ColorToQColor(TColor color) {
  if (color & clSystemColor) {
    QPalette::ColorRole role;
    // Handled before SystemRole because it needs the Disabled colour group, while the roles found
    // there are read from the Active one.
    if (color == clGrayText)
      return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    if (SystemRole(color, role)) return QApplication::palette().color(QPalette::Active, role);
    // System colours without a role fall back to the window background.
    return QApplication::palette().color(QPalette::Window);
  }
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QString MapFontFamily(const QString& name) {
  if (IsInstalled(name)) return name;
  // Entries must be lower case, since the lookup lowers the name first.
  static const QStringList monospaced = {"courier new", "courier", "fixedsys", "lucida console",
                                         "consolas"};
  if (monospaced.contains(name.toLower()))
    return FirstInstalled({"Liberation Mono", "DejaVu Sans Mono", "Noto Mono"}, QFont::Monospace);
  static const QStringList serif = {"times new roman", "ms serif", "georgia"};
  if (serif.contains(name.toLower()))
    return FirstInstalled({"Liberation Serif", "DejaVu Serif"}, QFont::Serif);
  return FirstInstalled({"Liberation Sans", "DejaVu Sans", "Nimbus Sans"}, QFont::SansSerif);
}

TFont::TFont()
    : name_(QStringLiteral("MS Sans Serif")), height_(11), style_(), color_(clWindowText) {}

void TFont::SetName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  Changed();
}

void TFont::SetHeight(int pixels) {
  pixels = std::abs(pixels);
  if (pixels == height_) return;
  height_ = pixels;
  Changed();
}

int TFont::Size() const {
  // Adding half the divisor rounds to the nearest point: 11 pixels give 840 / 96 = 8, and
  // SetSize(8) gives 804 / 72 = 11 again.
  return (height_ * 72 + 48) / 96;
}

void TFont::SetSize(int points) {
  SetHeight((std::abs(points) * 96 + 36) / 72);
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Changed();
}

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Changed();
}

void TFont::Assign(const TFont& other) {
  if (*this == other) return;
  // Writing the fields directly, not through the setters, keeps it to one notification; OnChange
  // itself is not copied.
  name_ = other.name_;
  height_ = other.height_;
  style_ = other.style_;
  color_ = other.color_;
  Changed();
}

bool TFont::operator==(const TFont& other) const {
  return name_ == other.name_ && height_ == other.height_ && style_ == other.style_ &&
         color_ == other.color_;
}

QFont TFont::ToQFont() const {
  QFont font(MapFontFamily(name_));
  // Qt needs a pixel size above zero, so a height of 0 draws at 11 while Height() still returns 0.
  font.setPixelSize(height_ > 0 ? height_ : 11);
  font.setBold(style_.testFlag(fsBold));
  font.setItalic(style_.testFlag(fsItalic));
  font.setUnderline(style_.testFlag(fsUnderline));
  font.setStrikeOut(style_.testFlag(fsStrikeOut));
  return font;
}

void TFont::Changed() {
  if (OnChange) OnChange();
}
