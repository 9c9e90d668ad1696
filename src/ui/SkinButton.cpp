#include "ui/SkinButton.h"

#include <QKeyEvent>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>

#include "ui/Backdrop.h"
#include "ui/Contrast.h"
#include "ui/HighContrast.h"
#include "ui/KeyboardFocus.h"
#include "ui/Markup.h"
#include "ui/Notify.h"

namespace ui {
namespace {

bool ImageSet(const ImageRef& ref) { return !ref.IsEmpty(); }
bool ColorSet(const QColor& color) { return color.isValid(); }

// The state to fall back to when a state has no value of its own.
SkinButton::State Fallback(SkinButton::State state) {
  switch (state) {
    case SkinButton::kSelectedHot: return SkinButton::kSelected;
    case SkinButton::kPushed: return SkinButton::kHot;
    default: return SkinButton::kNormal;
  }
}

}  // namespace

SkinButton::SkinButton(SkinStylePtr style, QWidget* parent) : QAbstractButton(parent), style_(std::move(style)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  textColors_[kNormal] = Qt::black;
  connect(this, &QAbstractButton::clicked, this, [this] { Activate(); });
}

void SkinButton::SetFontId(int id) {
  if (style_) setFont(style_->fonts.Font(id));
}

void SkinButton::Activate() { SendNotify(this, "click"); }

void SkinButton::keyPressEvent(QKeyEvent* event) {
  // Space is the base class's; Enter presses a focused button as desktop buttons do.
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    if (isEnabled()) click();
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void SkinButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  update();
}

void SkinButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

SkinButton::State SkinButton::CurrentState() const {
  if (!isEnabled()) return kDisabled;
  if (IsSelected()) return underMouse() ? kSelectedHot : kSelected;
  if (isDown()) return kPushed;
  return underMouse() ? kHot : kNormal;
}

template <typename T>
const T& SkinButton::Pick(const T (&values)[kStateCount], State state, bool (*valid)(const T&)) const {
  for (State s = state;; s = Fallback(s)) {
    if (valid(values[s]) || s == kNormal) return values[s];
  }
}

QColor SkinButton::CurrentBkColor() const {
  QColor bk = Pick(bkColors_, CurrentState(), ColorSet);
  // A see-through background leaves the text at the mercy of what lies beneath.
  if (bk.isValid() && HighContrast()) bk.setAlpha(255);
  return bk;
}

const ImageRef& SkinButton::CurrentImage() const {
  // A selected button keeps its selected picture while disabled (its window
  // behind a box): a ticked box must not look unticked there.
  const State state = CurrentState();
  return Pick(images_, state == kDisabled && IsSelected() ? kSelected : state, ImageSet);
}

QColor SkinButton::CurrentTextColor(const QRect& textArea) const {
  const QColor color = Pick(textColors_, CurrentState(), ColorSet);
  if (!HighContrast()) return color;
  return ReadableOn(color, BackdropOf(this, textArea, true), kTextContrast);
}

void SkinButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor bk = CurrentBkColor();
  if (bk.isValid()) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), round_, round_);
    painter.fillPath(shape, bk);
  }
  const ImageRef& image = CurrentImage();
  if (!image.IsEmpty()) DrawImage(painter, rect(), image);
  if (!text().isEmpty()) {
    const QRect area = rect().marginsRemoved(textPadding_);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    const QString plain = MarkupToPlain(text());
    // The colour is measured against what lies under the letters, not the button's edge.
    painter.setPen(CurrentTextColor(fontMetrics().boundingRect(area, flags, plain) & rect()));
    painter.setFont(font());
    painter.drawText(area, flags, plain);
  }
  if (ShowsFocusRing(this)) DrawFocusRing(painter, rect(), style_ ? style_->focusColor : QColor(Qt::black), round_);
}

void DrawFocusRing(QPainter& painter, const QRect& area, const QColor& color, int round) {
  // Inside the control so no parent clips it: 2 px of a deep shade of the
  // accent at the edge and 1 px of white inside it. Whatever colour lies
  // beneath, one of the two lines stands out from it by at least 3:1 (the
  // shade is kept at 12:1 or more against white for that).
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(DarkenedToContrastWithWhite(color, kFocusRingDarkContrast), 2));
  painter.drawRoundedRect(QRectF(area).adjusted(1, 1, -1, -1), round, round);
  const qreal inner = std::max(0, round - 2);
  painter.setPen(QPen(Qt::white, 1));
  painter.drawRoundedRect(QRectF(area).adjusted(2.5, 2.5, -2.5, -2.5), inner, inner);
  painter.restore();
}

}  // namespace ui
