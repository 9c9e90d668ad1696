/*
 * Adds a remembered selection to SkinButton. A click reaches Activate, which changes the selection
 * through Selected and then lets the base send its click; Selected clears the other buttons of the
 * group and asks for a repaint. Painting stays with SkinButton except in high contrast, where
 * text-free options get a drawn dot and check boxes an extra edge.
 */
#include "ui/OptionButton.h"

#include <QKeyEvent>
#include <QPainter>

#include "ui/Backdrop.h"
#include "ui/Contrast.h"
#include "ui/HighContrast.h"
#include "ui/KeyboardFocus.h"
#include "ui/Notify.h"

namespace ui {

OptionButton::OptionButton(SkinStylePtr style, QWidget* parent, bool checkBox)
    : SkinButton(std::move(style), parent), checkBox_(checkBox) {}

void OptionButton::ClearGroupPeers() {
  if (group_.isEmpty()) return;
  // The search covers the whole window at every depth, so a group name is shared across
  // containers. Peers are cleared without a notification of their own.
  for (OptionButton* peer : window()->findChildren<OptionButton*>()) {
    if (peer != this && peer->group_ == group_ && peer->selected_) peer->Selected(false, false);
  }
}

void OptionButton::Selected(bool selected, bool notify) {
  // An unchanged value stops here, so clicking the selected option again sends no "selectchanged",
  // though the click still follows.
  if (selected == selected_) return;
  selected_ = selected;
  if (selected) ClearGroupPeers();
  update();
  if (notify) SendNotify(this, "selectchanged");
}

void OptionButton::Activate() {
  if (checkBox_ || group_.isEmpty()) Selected(!selected_);
  else Selected(true);
  SkinButton::Activate();
}

void OptionButton::keyPressEvent(QKeyEvent* event) {
  // Space toggles a check box; Enter goes on to the window, which presses its
  // main button, as a desktop check box leaves Enter to the dialog.
  const int key = event->key();
  if (checkBox_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    event->ignore();
    return;
  }
  SkinButton::keyPressEvent(event);
}

void OptionButton::paintEvent(QPaintEvent* event) {
  if (!HighContrast()) {
    SkinButton::paintEvent(event);
    return;
  }
  if (!checkBox_ && text().isEmpty()) {
    QPainter painter(this);
    PaintHighContrastDot(painter);
    if (ShowsFocusRing(this)) DrawFocusRing(painter, rect(), style_ ? style_->focusColor : QColor(Qt::black));
    return;
  }
  SkinButton::paintEvent(event);
  if (checkBox_) {
    QPainter painter(this);
    PaintHighContrastBoxEdge(painter);
  }
}

namespace {
QColor DeepShade(const SkinStylePtr& style) {
  return DarkenedToContrastWithWhite(style ? style->focusColor : QColor(Qt::black), kFocusRingDarkContrast);
}
}  // namespace

void OptionButton::PaintHighContrastDot(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor deep = DeepShade(style_);
  // The dot is as wide as the shorter side and centred: a 20 by 10 button gets a disc 10 wide
  // starting at x 5, and the inset of a fifth leaves an inner disc 6 wide.
  const qreal side = std::min(width(), height());
  const QRectF disc(QPointF((width() - side) / 2.0, (height() - side) / 2.0), QSizeF(side, side));
  painter.setPen(Qt::NoPen);
  painter.setBrush(IsSelected() ? QColor(Qt::white) : deep);
  painter.drawEllipse(disc);
  // A white dot is ringed deep, a deep one white: the pair stands out anywhere.
  painter.setBrush(IsSelected() ? deep : QColor(Qt::white));
  painter.drawEllipse(disc.adjusted(side / 5, side / 5, -side / 5, -side / 5));
}

void OptionButton::PaintHighContrastBoxEdge(QPainter& painter) const {
  const QColor edge = ReadableOn(DeepShade(style_), BackdropOf(this, rect(), false), kControlContrast);
  painter.setPen(QPen(edge, 1));
  painter.setBrush(Qt::NoBrush);
  // Half a pixel inwards puts the 1 px pen on pixel centres, so the edge stays inside the widget.
  painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace ui
