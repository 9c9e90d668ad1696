#include "ui/ScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <QtGui/private/qhighdpiscaling_p.h>
#include <algorithm>

namespace ui {
namespace {

bool AnyWindowShown() {
  const auto windows = QApplication::topLevelWidgets();
  return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) { return w->isVisible(); });
}

// Qt's global factor: QT_SCALE_FACTOR, read when the application started.
double GlobalFactor() {
  bool ok = false;
  const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
  return ok && factor > 0 ? factor : 1.0;
}

}  // namespace

double FitFactor(QSize available, QSize layout) {
  if (available.isEmpty() || layout.isEmpty()) return 1.0;
  return std::min({1.0, double(available.width()) / layout.width(), double(available.height()) / layout.height()});
}

bool FitScreenToLayout(QScreen* screen, QSize layout) {
  if (screen == nullptr || AnyWindowShown()) return false;
  const double fit = FitFactor(screen->availableGeometry().size(), layout);
  if (fit >= 1.0) return false;
  // The screen's own factor (from its DPI) times the global one is its
  // device-pixel ratio; the screen's part takes the reduction. Qt has no
  // public call for it (QT_SCREEN_SCALE_FACTORS is read only at start).
  // A hair below the exact factor: rounding of the area must not undo the fit.
  const double screenFactor = screen->devicePixelRatio() / GlobalFactor();
  QHighDpiScaling::setScreenFactor(screen, screenFactor * fit * 0.999);
  return true;
}

}  // namespace ui
