#pragma once
// What the skin draws beneath an area of a control: the background colours
// and pictures of the control's parents (and of the control itself when
// asked), read from the skin's own settings, not from the screen. A colour
// with alpha is laid over what lies beneath it; a picture is read over the
// part the area covers. Nothing drawn beneath is the window's white.
#include <QRect>

#include "ui/Contrast.h"

class QWidget;

namespace ui {

Backdrop BackdropOf(const QWidget* control, const QRect& area, bool includeControl);

}  // namespace ui
