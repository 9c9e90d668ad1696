/*
 * Measures colour contrast and searches HSL lightness for a shade that reaches a wanted ratio.
 * RelativeLuminance feeds ContrastRatio, which WorstContrast applies to both ends of a backdrop.
 * The two searches keep hue and saturation and end in black, or in ReadableOn possibly white, when
 * no shade passes.
 */
#include "ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double RelativeLuminance(const QColor& color) {
  const QColor rgb = color.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor DarkenedToContrastWithWhite(const QColor& color, double ratio) {
  const QColor hsl = color.toHsl();
  // From lightness 10 the loop tries 10, 6 and 2, then leaves it to black.
  for (int lightness = hsl.lightness(); lightness > 0; lightness -= 4) {
    const QColor shade = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness);
    if (ContrastRatio(shade, Qt::white) >= ratio) return shade;
  }
  return QColor(Qt::black);
}

double WorstContrast(const QColor& color, const Backdrop& backdrop) {
  return std::min(ContrastRatio(color, backdrop.darkest), ContrastRatio(color, backdrop.lightest));
}

QColor ReadableOn(const QColor& color, const Backdrop& backdrop, double ratio) {
  // Contrast is measured without alpha; a shade found below gets the alpha of color back.
  const QColor opaque(color.red(), color.green(), color.blue());
  if (WorstContrast(opaque, backdrop) >= ratio) return color;
  const QColor hsl = opaque.toHsl();
  const int start = std::max(hsl.lightness(), 0);
  // One step at a time in both directions: the nearest readable shade wins.
  for (int step = 1; step <= 255; ++step) {
    // The darker shade is tried first, so it wins when both at one distance pass. From 250, step 6
    // tries 244 and skips 256.
    for (const int lightness : {start - step, start + step}) {
      if (lightness < 0 || lightness > 255) continue;
      QColor shade = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness).toRgb();
      if (WorstContrast(shade, backdrop) >= ratio) {
        shade.setAlpha(color.alpha());
        return shade;
      }
    }
  }
  const QColor black(Qt::black), white(Qt::white);
  // Equal contrast gives black; either result is opaque.
  return WorstContrast(black, backdrop) >= WorstContrast(white, backdrop) ? black : white;
}

}  // namespace ui
