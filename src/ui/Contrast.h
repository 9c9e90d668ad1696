#pragma once
// Contrast of colours as the accessibility guidelines measure it: relative
// luminance of sRGB and the ratio (L1 + 0.05) / (L2 + 0.05), 1 to 21.
#include <QColor>

namespace ui {

double RelativeLuminance(const QColor& color);
double ContrastRatio(const QColor& a, const QColor& b);

// The colour darkened (same hue) until it reaches at least ratio against
// white; black when nothing lighter does.
QColor DarkenedToContrastWithWhite(const QColor& color, double ratio);

// What lies beneath a text or control: its darkest and lightest colours.
struct Backdrop {
  QColor darkest = Qt::white;
  QColor lightest = Qt::white;
};

// The lowest contrast of color against any colour of the backdrop.
double WorstContrast(const QColor& color, const Backdrop& backdrop);

// The colour of the same hue and saturation, its lightness moved as little
// as needed to reach ratio against every colour of the backdrop (darker
// than its darkest or lighter than its lightest); color itself when it
// already does, black or white when no shade of the hue does.
QColor ReadableOn(const QColor& color, const Backdrop& backdrop, double ratio);

}  // namespace ui
