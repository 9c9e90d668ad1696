/*
 * Lays children out in a column, a row or a stack of tabs that share one area, by the hints read
 * for each child. A first pass adds up fixed sizes, padding and gaps and counts the children
 * without a fixed size; these split the remaining room equally. A second pass places the children
 * in item order along a moving cursor, and mirrors the result for right-to-left parents. Floating
 * children take no part in the sums and go to their own position.
 */
#include "ui/BoxLayout.h"

#include <QStyle>
#include <QWidget>

#include "ui/LayoutHints.h"

namespace ui {
namespace {

// Children not yet shown (their window is still hidden) count as visible;
// only a hide asked for takes a child out of the layout.
bool OutOfLayout(const QWidget* child) {
  // A null child comes from an item that holds no widget, such as a spacer, and is skipped too.
  return child == nullptr || (child->isHidden() && child->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

}  // namespace

BoxLayout::BoxLayout(Kind kind, QWidget* parent) : QLayout(parent), kind_(kind) {
  setContentsMargins(0, 0, 0, 0);
  setSizeConstraint(QLayout::SetNoConstraint);
}

// The layout owns its items, but deleting a widget's item does not delete the widget.
BoxLayout::~BoxLayout() {
  while (!items_.isEmpty()) delete items_.takeFirst();
}

void BoxLayout::addItem(QLayoutItem* item) { items_.append(item); }

// An index out of range gives null, which is how Qt's layout code finds the end.
QLayoutItem* BoxLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem* BoxLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

// Heights 20, 0 and 30 with a gap of 5 and no padding give 50 + 10 = 60 and a stretchCount of 1.
int BoxLayout::FixedExtent(int& stretchCount) const {
  int extent = 0, shown = 0;
  stretchCount = 0;
  for (QLayoutItem* item : items_) {
    QWidget* child = item->widget();
    if (OutOfLayout(child)) continue;
    const LayoutHints h = HintsOf(child);
    if (h.floating) continue;
    ++shown;
    const bool vertical = kind_ == Kind::kVertical;
    const int size = vertical ? h.height : h.width;
    extent += vertical ? h.padding.top() + h.padding.bottom() : h.padding.left() + h.padding.right();
    if (size > 0) extent += size;
    else ++stretchCount;
  }
  return extent + (shown > 1 ? gap_ * (shown - 1) : 0);
}

QSize BoxLayout::minimumSize() const {
  const QMargins m = contentsMargins();
  int stretch = 0;
  // Stretching children count only with their padding and gaps, and the cross direction is
  // reported as 0.
  const int extent = kind_ == Kind::kTab ? 0
                                         : FixedExtent(stretch) +
                                               (kind_ == Kind::kVertical ? m.top() + m.bottom() : m.left() + m.right());
  return kind_ == Kind::kVertical ? QSize(0, extent) : QSize(extent, 0);
}

QSize BoxLayout::sizeHint() const { return minimumSize(); }

// Advances cursor past the child, its padding and one gap, so calls must follow item order. A tab
// child fills the area less its padding and leaves cursor alone.
QRect BoxLayout::Place(QWidget* child, const QRect& area, int& cursor, int share) const {
  const LayoutHints h = HintsOf(child);
  const QMargins p = h.padding;
  if (kind_ == Kind::kTab) return area.marginsRemoved(p);
  const bool vertical = kind_ == Kind::kVertical;
  const int main = (vertical ? h.height : h.width) > 0 ? (vertical ? h.height : h.width) : share;
  const int crossRoom = vertical ? area.width() - p.left() - p.right() : area.height() - p.top() - p.bottom();
  const int crossFixed = vertical ? h.width : h.height;
  const int cross = crossFixed > 0 ? std::min(crossFixed, std::max(crossRoom, crossFixed)) : crossRoom;
  // A fixed cross size is kept even when it exceeds the room; centring then gives a negative
  // offset, as with 100 in a room of 80, which starts at -10.
  const int crossOffset = centre_ && crossFixed > 0 ? (crossRoom - cross) / 2 : 0;
  QRect r;
  if (vertical) {
    cursor += p.top();
    r = QRect(area.left() + p.left() + crossOffset, cursor, cross, main);
    cursor += main + p.bottom() + gap_;
  } else {
    cursor += p.left();
    r = QRect(cursor, area.top() + p.top() + crossOffset, main, cross);
    cursor += main + p.right() + gap_;
  }
  return r;
}

void BoxLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect area = rect.marginsRemoved(contentsMargins());
  int stretchCount = 0;
  const int fixed = FixedExtent(stretchCount);
  const int room = (kind_ == Kind::kVertical ? area.height() : area.width()) - fixed;
  // Never negative when the fixed parts overflow. The division drops the remainder: 41 pixels for
  // two children give 20 each, and one stays unused at the end.
  const int share = stretchCount > 0 ? std::max(0, room / stretchCount) : 0;
  int cursor = kind_ == Kind::kVertical ? area.top() : area.left();
  const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
  for (QLayoutItem* item : items_) {
    QWidget* child = item->widget();
    if (OutOfLayout(child)) continue;
    const LayoutHints h = HintsOf(child);
    QRect r;
    if (h.floating) {
      // Measured from the full rectangle, so the margins do not shift a floating child.
      r = QRect(rect.left() + h.pos.left(), rect.top() + h.pos.top(), h.pos.width(), h.pos.height());
    } else {
      r = Place(child, area, cursor, share);
    }
    // Mirroring happens last, so the placement above can assume left to right: in a width of 100,
    // a child 20 wide at 10 moves to 70.
    child->setGeometry(QStyle::visualRect(direction, rect, r));
  }
}

}  // namespace ui
