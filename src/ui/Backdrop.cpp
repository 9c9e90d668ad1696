/*
 * Finds the darkest and lightest colours that can lie beneath an area by walking from the control
 * up through its parents, then blending back down. The walk collects one layer per widget and
 * stops at the first that hides everything below, or at the window. The area is moved into each
 * parent's coordinates on the way, and the layers are then applied from the farthest to the
 * nearest.
 */
#include "ui/Backdrop.h"

#include <QWidget>
#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/BackgroundSource.h"
#include "ui/ImageCache.h"

namespace ui {
namespace {

constexpr int kMaxSamples = 40000;  // pixels read from one picture
constexpr int kOpaque = 250;

struct Layer {
  QColor color;  // a flat colour (maybe with alpha)
  Backdrop picture;
  bool hasPicture = false;
  bool pictureCovers = false;  // every sampled pixel opaque
};

// any tells whether b already holds a colour: the first one sets both ends, later ones only push
// them apart.
void Widen(Backdrop& b, const QColor& c, bool& any) {
  if (!any) {
    b.darkest = b.lightest = c;
    any = true;
    return;
  }
  if (RelativeLuminance(c) < RelativeLuminance(b.darkest)) b.darkest = c;
  if (RelativeLuminance(c) > RelativeLuminance(b.lightest)) b.lightest = c;
}

// The picture's pixels under area (in the coordinates of a widget of size
// `size` that the picture is drawn over, stretched).
bool ReadPicture(const ImageRef& ref, QSize size, const QRect& area, Layer& layer) {
  const QImage image = ImageCache::Instance().Get(ref.name);
  if (image.isNull() || size.isEmpty()) return false;
  // The source rectangle is given in unscaled units: with a pixel ratio of 2, a 20x20 part at (10,
  // 0) is read as 40x40 at (20, 0).
  const int scale = std::max(1, qRound(image.devicePixelRatio()));
  const QRect source = ref.source.isEmpty()
                           ? image.rect()
                           : QRect(ref.source.topLeft() * scale, ref.source.size() * scale) & image.rect();
  const qreal sx = qreal(source.width()) / size.width(), sy = qreal(source.height()) / size.height();
  const QRect pixels = QRect(source.left() + qFloor(area.left() * sx), source.top() + qFloor(area.top() * sy),
                             qCeil(area.width() * sx), qCeil(area.height() * sy)) &
                       source;
  if (pixels.isEmpty()) return false;
  // The stride is rounded down, so kMaxSamples is a target and not a strict cap: 800x600 pixels
  // give sqrt(12) = 3.46, hence a stride of 3 and about 53,400 reads.
  const int stride = std::max(1, static_cast<int>(std::sqrt(qreal(pixels.width()) * pixels.height() / kMaxSamples)));
  bool any = false;
  layer.pictureCovers = true;
  for (int y = pixels.top(); y <= pixels.bottom(); y += stride) {
    for (int x = pixels.left(); x <= pixels.right(); x += stride) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() < kOpaque) {
        // One see-through sample is enough to keep the walk going to the parents; its own colour
        // is left out of the range.
        layer.pictureCovers = false;
        continue;
      }
      Widen(layer.picture, c, any);
    }
  }
  layer.hasPicture = any;
  return any;
}

// Plain alpha blending with an opaque result: half-transparent black over white gives mid grey.
QColor Over(const QColor& top, const QColor& under) {
  const qreal a = top.alphaF();
  return QColor::fromRgbF(top.redF() * a + under.redF() * (1 - a), top.greenF() * a + under.greenF() * (1 - a),
                          top.blueF() * a + under.blueF() * (1 - a));
}

// What one widget draws beneath area; true when nothing below shows through.
bool ReadLayer(const QWidget* w, const QRect& area, Layer& layer) {
  const auto* source = dynamic_cast<const BackgroundSource*>(w);
  // A widget that is no BackgroundSource leaves its layer empty, and the blending passes over it.
  if (source == nullptr) return false;
  layer.color = source->BackgroundColor();
  const ImageRef& picture = source->BackgroundImage();
  if (!picture.IsEmpty() && ReadPicture(picture, w->size(), area, layer) && layer.pictureCovers) return true;
  return layer.color.isValid() && layer.color.alpha() >= kOpaque && !layer.hasPicture;
}

}  // namespace

Backdrop BackdropOf(const QWidget* control, const QRect& area, bool includeControl) {
  std::vector<Layer> layers;  // nearest first
  const QWidget* w = control;
  QRect at = area;
  if (!includeControl) {
    w = control->isWindow() ? nullptr : control->parentWidget();
    // Moves the area from the control's coordinates into its parent's, where the walk then begins.
    at.translate(control->pos());
  }
  for (; w != nullptr; w = w->parentWidget()) {
    Layer layer;
    const bool covers = ReadLayer(w, at, layer);
    layers.push_back(layer);
    if (covers || w->isWindow()) break;
    at.translate(w->pos());
  }
  // From the window's white up to the nearest layer.
  Backdrop result;
  // Within one layer the colour goes on first and the picture over it.
  for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
    if (it->color.isValid() && it->color.alpha() > 0) {
      result.darkest = Over(it->color, result.darkest);
      result.lightest = Over(it->color, result.lightest);
      // Restores the order of the two ends in case the blend has reversed it.
      if (RelativeLuminance(result.darkest) > RelativeLuminance(result.lightest))
        std::swap(result.darkest, result.lightest);
    }
    if (it->hasPicture) {
      // A covering picture starts a fresh range and so replaces what was found so far; one with
      // gaps widens the existing range.
      bool any = !it->pictureCovers;  // see-through pixels keep what lies beneath
      Backdrop merged = any ? result : Backdrop{};
      Widen(merged, it->picture.darkest, any);
      Widen(merged, it->picture.lightest, any);
      result = merged;
    }
  }
  return result;
}

}  // namespace ui
