/*
 * Lets QLineEdit paint itself first, then draws the focus ring over the result; without a style
 * the ring falls back to black.
 */
#include "ui/LineEdit.h"

#include <QPainter>

#include "ui/KeyboardFocus.h"
#include "ui/SkinButton.h"

namespace ui {

LineEdit::LineEdit(SkinStylePtr style, QWidget* parent) : QLineEdit(parent), style_(std::move(style)) {}

void LineEdit::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (!ShowsFocusRing(this)) return;
  QPainter painter(this);
  DrawFocusRing(painter, rect(), style_ ? style_->focusColor : QColor(Qt::black), 3);
}

}  // namespace ui
