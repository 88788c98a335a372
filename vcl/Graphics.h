#pragma once
// Colours and fonts of the component layer. A colour is an RGB value (blue in the high byte,
// as the platform stores it) or one of the system colours, which follow the application's
// palette. A font names a face, a character height in pixels and a style; faces that Linux
// lacks are drawn with an installed face of the same kind at the same pixel height.

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QPalette>
#include <QString>
#include <functional>

#include "vcl/VclExport.h"

using TColor = quint32;

// Plain colours (0x00BBGGRR).
constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// System colours: resolved through the application's palette when drawn.
constexpr TColor clSystemColor = 0x80000000;
constexpr TColor clWindow = clSystemColor | 5;      // window (edit) background
constexpr TColor clWindowText = clSystemColor | 8;  // window text
constexpr TColor clBtnFace = clSystemColor | 15;    // button face, form background
constexpr TColor clBtnText = clSystemColor | 18;    // button text
constexpr TColor clGrayText = clSystemColor | 17;   // disabled text
constexpr TColor clHighlight = clSystemColor | 13;  // selection background
constexpr TColor clInfoBk = clSystemColor | 24;     // tooltip background
constexpr TColor clInfoText = clSystemColor | 23;   // tooltip text

// The platform's RGB value of three components.
VCL_EXPORT TColor RGBToColor(int red, int green, int blue);
// The colour to draw: a system colour as the application's palette has it now.
VCL_EXPORT QColor ColorToQColor(TColor color);

enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
using TFontStyles = QFlags<TFontStyle>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

// The installed face that draws a font of this name: the name itself when installed,
// otherwise an installed face of the same kind (sans-serif for "MS Sans Serif", "Tahoma",
// "Arial" and other faces of unknown kind; monospace for "Courier New" and the like).
VCL_EXPORT QString MapFontFamily(const QString& name);

// A control's font. Height is the character height in pixels (the platform's negative
// heights are taken by their magnitude); Size is the same in points at 96 pixels per inch.
class VCL_EXPORT TFont {
 public:
  TFont();

  const QString& Name() const { return name_; }
  void SetName(const QString& name);
  int Height() const { return height_; }
  void SetHeight(int pixels);
  int Size() const;
  void SetSize(int points);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  TColor Color() const { return color_; }
  void SetColor(TColor color);

  // Copies every property (and runs OnChange once when anything differs).
  void Assign(const TFont& other);
  bool operator==(const TFont& other) const;
  // The font to draw with: the mapped face at the pixel height and style.
  QFont ToQFont() const;

  // Runs after any property changed.
  std::function<void()> OnChange;

 private:
  void Changed();

  QString name_;
  int height_;
  TFontStyles style_;
  TColor color_;
};
