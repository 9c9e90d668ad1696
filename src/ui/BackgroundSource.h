#pragma once
// A control that draws a background beneath its children or its text: what
// ui::BackdropOf reads to know what lies beneath a text.
#include <QColor>

#include "ui/ImageRef.h"

namespace ui {

class BackgroundSource {
 public:
  virtual ~BackgroundSource() = default;
  // The colour (maybe see-through, or invalid) and picture drawn now.
  virtual QColor BackgroundColor() const = 0;
  virtual const ImageRef& BackgroundImage() const = 0;
};

}  // namespace ui
