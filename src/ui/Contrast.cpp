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
  for (int lightness = hsl.lightness(); lightness > 0; lightness -= 4) {
    const QColor shade = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness);
    if (ContrastRatio(shade, Qt::white) >= ratio) return shade;
  }
  return QColor(Qt::black);
}

}  // namespace ui
