#pragma once
// Windows never larger than the screen's available area. At 200 % on a
// screen 1280 pixels wide, a 650-pixel skin would be 1300 pixels wide: the
// screen's scale is lowered until the largest size the window takes fits,
// aspect kept (the 2x pictures are then drawn smoothly at the lower scale).
// The scale changes only while no window is shown, so no shown window
// changes under the user; later windows are placed inside the area.
#include <QSize>

class QScreen;

namespace ui {

// The factor (at most 1) that brings layout within available, both in
// device-independent pixels; 1 when either is empty.
double FitFactor(QSize available, QSize layout);

// Lowers screen's scale so that layout fits its available area. True when
// the scale was changed.
bool FitScreenToLayout(QScreen* screen, QSize layout);

}  // namespace ui
