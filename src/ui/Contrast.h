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

}  // namespace ui
