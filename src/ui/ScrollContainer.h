#pragma once
// A vertical layout that scrolls: its children sit in an inner vertical layout
// as tall as their fixed heights add up to. It is a Tab stop (the keys
// scroll it) and shows keyboard focus with the skin's ring in a band around
// its contents.
#include <QScrollArea>

#include "ui/Container.h"
#include "ui/SkinStyle.h"

namespace ui {

class ScrollContainer : public QScrollArea {
  Q_OBJECT
 public:
  ScrollContainer(SkinStylePtr style, QWidget* parent);
  Container* Content() const { return content_; }

 protected:
  bool event(QEvent* event) override;

 private:
  SkinStylePtr style_;
  Container* content_;
};

}  // namespace ui
