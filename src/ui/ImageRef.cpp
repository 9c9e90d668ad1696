#include "ui/ImageRef.h"

#include <QPainter>
#include <QRegularExpression>
#include <cmath>

#include "ui/ImageCache.h"

namespace ui {
namespace {

// A piece's edge on a whole device pixel. At a fractional scale (150 %) a
// layout pixel ends inside a device pixel: pieces that end there are drawn
// part-covered on both sides of the seam, and the background shows through.
// The neighbours share the snapped edge, so they meet exactly. The windows
// are only scaled and moved, never rotated.
qreal SnapX(const QTransform& device, qreal x) {
  if (device.m11() <= 0) return x;
  return (std::round(x * device.m11() + device.dx()) - device.dx()) / device.m11();
}

qreal SnapY(const QTransform& device, qreal y) {
  if (device.m22() <= 0) return y;
  return (std::round(y * device.m22() + device.dy()) - device.dy()) / device.m22();
}

}  // namespace

QList<int> ParseInts(const QString& text) {
  QList<int> values;
  for (const QString& part : text.split(',', Qt::SkipEmptyParts)) values << part.trimmed().toInt();
  return values;
}

QMargins ParseMargins(const QString& text) {
  QList<int> v = ParseInts(text);
  while (v.size() < 4) v << 0;
  return QMargins(v[0], v[1], v[2], v[3]);
}

ImageRef ImageRef::Parse(const QString& attribute) {
  ImageRef ref;
  if (!attribute.contains('=')) {
    ref.name = attribute.trimmed();
    return ref;
  }
  static const QRegularExpression pair(R"((\w+)\s*=\s*'([^']*)')");
  for (auto it = pair.globalMatch(attribute); it.hasNext();) {
    const auto match = it.next();
    const QString key = match.captured(1), value = match.captured(2);
    if (key == "file") ref.name = value;
    if (key == "source") {
      const QMargins m = ParseMargins(value);  // left, top, right, bottom
      ref.source = QRect(QPoint(m.left(), m.top()), QPoint(m.right() - 1, m.bottom() - 1));
    }
    if (key == "corner") ref.corner = ParseMargins(value);
  }
  return ref;
}

bool DrawImage(QPainter& painter, const QRect& target, const ImageRef& ref) {
  const QImage image = ImageCache::Instance().Get(ref.name);
  if (image.isNull()) return false;
  // source and corner are given in layout pixels; a 2x picture holds twice
  // as many image pixels for each of them.
  const int scale = qMax(1, qRound(image.devicePixelRatio()));
  const QRect src = ref.source.isEmpty() ? image.rect()
                                         : QRect(ref.source.topLeft() * scale, ref.source.size() * scale);
  const QMargins c = ref.corner;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (c.isNull()) {
    painter.drawImage(target, image, src);
    return true;
  }
  // Nine parts: corners at their size, edges stretched along one axis.
  const QMargins sc = c * scale;
  const int sx[4] = {src.left(), src.left() + sc.left(), src.right() + 1 - sc.right(), src.right() + 1};
  const int sy[4] = {src.top(), src.top() + sc.top(), src.bottom() + 1 - sc.bottom(), src.bottom() + 1};
  const QTransform& device = painter.deviceTransform();
  const qreal tx[4] = {SnapX(device, target.left()), SnapX(device, target.left() + c.left()),
                       SnapX(device, target.right() + 1 - c.right()), SnapX(device, target.right() + 1)};
  const qreal ty[4] = {SnapY(device, target.top()), SnapY(device, target.top() + c.top()),
                       SnapY(device, target.bottom() + 1 - c.bottom()), SnapY(device, target.bottom() + 1)};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const QRectF s(QPointF(sx[col], sy[row]), QPointF(sx[col + 1], sy[row + 1]));
      const QRectF t(QPointF(tx[col], ty[row]), QPointF(tx[col + 1], ty[row + 1]));
      if (s.width() > 0 && s.height() > 0 && t.width() > 0 && t.height() > 0) painter.drawImage(t, image, s);
    }
  }
  return true;
}

}  // namespace ui
