/*
 * Paints 16 × 16 button glyphs from sixteen rows of characters, each character picking a colour
 * through a table of key-colour pairs. WithTransparentColour then clears every pixel that matches
 * the bottom-left pixel, and GlyphIcon turns the result into an icon.
 */
#include "app/glyphs.h"

#include <QPixmap>
#include <array>
#include <string_view>

namespace zam {
namespace {

using Rows = std::array<std::string_view, 16>;

struct Ink {
  char key;
  QRgb colour;
};

// Each pixel starts with the first ink's colour and takes the colour of any ink whose key matches;
// an unknown character therefore paints in the first ink, and with duplicate keys the last match
// wins.
template <std::size_t N>
QImage Paint(const Rows& rows, const std::array<Ink, N>& inks) {
  QImage image(16, 16, QImage::Format_RGB888);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      QRgb colour = inks[0].colour;
      // The rows are indexed without bounds checks, so every row must be exactly 16 characters
      // long.
      for (const Ink& ink : inks)
        if (ink.key == rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) colour = ink.colour;
      image.setPixel(x, y, colour);
    }
  }
  return image;
}

// In both pictures the bottom-left character is '.', the first ink, which is what makes that ink
// the transparent colour.
constexpr Rows kCylinder = {
    "................", "....kkkkkkkk....", "..kkLLLLLLLLkk..", ".kLLLLLLLLLLLLk.",
    ".kkLLLLLLLLLLkk.", ".kBkkLLLLLLkkDk.", ".kBWBkkkkkkBBDk.", ".kBWBBBBBBBBBDk.",
    ".kkWBBBBBBBBBkk.", ".kBkkBBBBBBkkDk.", ".kBWBkkkkkkBBDk.", ".kBWBBBBBBBBBDk.",
    ".kBWBBBBBBBBBDk.", "..kkBBBBBBBBkk..", "....kkkkkkkk....", "................",
};

constexpr Rows kPower = {
    "................", ".rrrrrrrrrrrrrr.", ".rRRRRRRRRRRRRr.", ".rRRRRRwwRRRRRr.",
    ".rRRRwRwwRwRRRr.", ".rRRwwRwwRwwRRr.", ".rRwwRRwwRRwwRr.", ".rRwRRRwwRRRwRr.",
    ".rRwRRRRRRRRwRr.", ".rRwRRRRRRRRwRr.", ".rRwwRRRRRRwwRr.", ".rRRwwRRRRwwRRr.",
    ".rRRRwwwwwwRRRr.", ".rRRRRRRRRRRRRr.", ".rrrrrrrrrrrrrr.", "................",
};

}  // namespace

QImage DatabaseGlyphImage() {
  static constexpr std::array<Ink, 6> inks = {{
      {'.', qRgb(0xFF, 0x00, 0xFF)},  // transparent
      {'k', qRgb(0x00, 0x00, 0x80)},  // outline
      {'L', qRgb(0x70, 0xA0, 0xFF)},  // lid
      {'B', qRgb(0x1E, 0x5A, 0xE6)},  // body
      {'W', qRgb(0x9C, 0xC4, 0xFF)},  // highlight
      {'D', qRgb(0x0A, 0x2A, 0x8C)},  // shaded side
  }};
  return Paint(kCylinder, inks);
}

QImage PowerGlyphImage() {
  static constexpr std::array<Ink, 4> inks = {{
      {'.', qRgb(0x80, 0x80, 0x00)},  // transparent
      {'r', qRgb(0x80, 0x00, 0x00)},  // square's edge
      {'R', qRgb(0xE0, 0x10, 0x10)},  // square
      {'w', qRgb(0xFF, 0xFF, 0xFF)},  // power symbol
  }};
  return Paint(kPower, inks);
}

QImage WithTransparentColour(const QImage& picture) {
  QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  // A null input stays null, and returning here keeps pixel(0, height - 1) from being read on an
  // empty image.
  if (image.isNull()) return image;
  // The key is the bottom-left pixel, so a glyph whose bottom-left pixel belongs to the drawing
  // would lose every pixel of that colour.
  const QRgb transparent = image.pixel(0, image.height() - 1);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == transparent) image.setPixel(x, y, qRgba(0, 0, 0, 0));
  return image;
}

QIcon GlyphIcon(const QImage& picture) { return QIcon(QPixmap::fromImage(WithTransparentColour(picture))); }

}  // namespace zam
