/*
 * Wraps a vertical Container in a QScrollArea without a horizontal bar, and reserves a margin in
 * which the focus ring is painted.
 */
#include "ui/ScrollContainer.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

#include "ui/KeyboardFocus.h"
#include "ui/SkinButton.h"

namespace ui {
ScrollContainer::ScrollContainer(SkinStylePtr style, QWidget* parent)
    : QScrollArea(parent), style_(std::move(style)), content_(new Container(BoxLayout::Kind::kVertical, nullptr)) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  // The ring's band stays free of the contents and the scroll bar.
  setContentsMargins(kFocusRingBand, kFocusRingBand, kFocusRingBand, kFocusRingBand);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  // setWidget makes the scroll area the content's owner, which is why content_ could be created
  // without a parent.
  setWidget(content_);
  viewport()->setAutoFillBackground(false);
  content_->setAutoFillBackground(false);
  verticalScrollBar()->setStyleSheet(
      "QScrollBar:vertical{background:transparent;width:8px;margin:0}"
      "QScrollBar::handle:vertical{background:#c9c4e6;border-radius:4px;min-height:30px}"
      "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0}"
      "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none}");
}

bool ScrollContainer::event(QEvent* event) {
  // The base handles the event first so the ring lands on top of the frame; the viewport and
  // scroll bar are child widgets with paint events of their own.
  const bool done = QScrollArea::event(event);
  if (event->type() == QEvent::Paint && ShowsFocusRing(this)) {
    QPainter painter(this);
    DrawFocusRing(painter, rect(), style_ ? style_->focusColor : QColor(Qt::black), 2);
  }
  return done;
}

}  // namespace ui
