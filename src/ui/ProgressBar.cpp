/*
 * Holds a value clamped to its range and paints it as a fraction of the width. SetRange and
 * SetValue share one clamp, so painting can rely on a value within the range. Colours are filled
 * with rounded ends, while pictures are laid out over the whole bar.
 */
#include "ui/ProgressBar.h"

#include "ui/Contrast.h"
#include "ui/HighContrast.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace ui {

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent) {}

void ProgressBar::SetRange(int minimum, int maximum) {
  min_ = minimum;
  // An empty or reversed range becomes one step wide, which keeps paintEvent's divisor above zero:
  // 5 to 5 turns into 5 to 6.
  max_ = std::max(minimum + 1, maximum);
  SetValue(value_);
}

void ProgressBar::SetValue(int value) {
  const int old = value_;
  value_ = std::clamp(value, min_, max_);
  // Repaints even when the value stands still, since a new range moves the fill: 50 is half of 0
  // to 100 but a quarter of 0 to 200.
  update();
  if (value_ == old) return;
  // Screen readers follow the bar through its value interface.
  QAccessibleValueChangeEvent changed(this, value_);
  QAccessible::updateAccessibility(&changed);
}

void ProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal radius = height() / 2.0;
  // The product is taken in 64 bits so a wide range cannot overflow it; 200 px at 35 in 10 to 60
  // gives 200 * 25 / 50 = 100.
  const int filled = static_cast<int>(static_cast<qint64>(width()) * (value_ - min_) / (max_ - min_));
  const QRect foreRect = QStyle::visualRect(layoutDirection(), rect(), QRect(0, 0, filled, height()));
  if (!bk_.IsEmpty()) DrawImage(painter, rect(), bk_);
  else {
    QPainterPath back;
    back.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(back, back_);
  }
  // High contrast: the filled part at 3:1 against the rest, and the bar's
  // outline in that colour so its length shows against the page too.
  const bool high = HighContrast() && bk_.IsEmpty() && fore_.IsEmpty();
  const QColor fore = high ? ReadableOn(foreColor_, Backdrop{back_, back_}, kControlContrast) : foreColor_;
  if (high) {
    painter.setPen(QPen(fore, 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.setPen(Qt::NoPen);
  }
  if (filled <= 0) return;
  if (!fore_.IsEmpty()) {
    // Clipping uncovers the picture as the value grows instead of squeezing it into the filled
    // part.
    painter.setClipRect(foreRect);
    DrawImage(painter, rect(), fore_);
    return;
  }
  QPainterPath filledPath;
  filledPath.addRoundedRect(QRectF(foreRect), radius, radius);
  painter.fillPath(filledPath, fore);
}

}  // namespace ui
