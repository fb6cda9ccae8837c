#pragma once
// The 16 x 16 button glyphs of the main window. Each is drawn as a 24-bit
// picture; the colour of its bottom-left pixel is the transparent colour.

#include <QIcon>
#include <QImage>

namespace zam {

// A blue database cylinder on magenta (the transparent colour).
QImage DatabaseGlyphImage();

// A white power symbol on a red square, on olive (the transparent colour).
QImage PowerGlyphImage();

// `picture` as 32-bit ARGB with every pixel of the bottom-left pixel's
// colour made fully transparent.
QImage WithTransparentColour(const QImage& picture);

// A button icon of `picture`, transparent colour applied.
QIcon GlyphIcon(const QImage& picture);

}  // namespace zam
