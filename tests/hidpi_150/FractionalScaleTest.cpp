// On a screen of device-pixel ratio 1.5 (QT_SCALE_FACTOR=1.5, set before the
// application object is made): the skin's pictures cut in nine pieces meet
// without the background showing between them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QtCore/qtestsupport_core.h>
#include <QAbstractButton>
#include <QPixmap>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/SkinResourceTable.h"
#include "support/OffscreenScreen.h"
#include "ui/Contrast.h"
#include "ui/UiApplication.h"
#include "ui/WindowImplBase.h"

namespace {

class FractionalScaleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_SCALE_FACTOR", "1.5", 1);  // read once, when the application starts
    OffscreenScreen screen(1920, 1080);   // the windows fit
    ui::EnsureApplication();
    ASSERT_TRUE(platform::UseEmbeddedSkinArchive());
  }
};
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new FractionalScaleEnvironment);

class SkinWnd : public ui::WindowImplBase {
 public:
  QString GetWindowClassName() const override { return "QM_UI_Test"; }
  QString GetSkinFile() const override { return "InstallMainWnd.xml"; }
};

// Pixels of the line from `from` to `to` (device pixels) that break from
// their two neighbours on the line: a seam between two pieces lets a line
// of what lies beneath show through, where the picture itself changes
// smoothly.
int SeamPixels(const QImage& image, QPoint from, QPoint to) {
  const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
  int seams = 0;
  for (QPoint p = from + step; p != to; p += step) {
    const QColor a = image.pixelColor(p - step), b = image.pixelColor(p), c = image.pixelColor(p + step);
    const int jump =
        std::max({std::abs(2 * b.red() - a.red() - c.red()), std::abs(2 * b.green() - a.green() - c.green()),
                  std::abs(2 * b.blue() - a.blue() - c.blue())});
    if (jump > 2 * 10) ++seams;
  }
  return seams;
}

}  // namespace

TEST(FractionalScale, InstallButtonPiecesMeetWithoutSeams) {
  ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 1.5);
  SkinWnd wnd;
  ASSERT_TRUE(wnd.Create(nullptr, "fractional", 650, 560));
  wnd.show();
  auto* button = qobject_cast<QAbstractButton*>(wnd.FindControl("install_btn"));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->isVisible() && button->width() == 200; }, 120000));
  button->setText(QString());  // the row and column cross the bare picture
  // Positions from an odd layout pixel end between device pixels.
  const int offsets[] = {0, 1};
  for (int offset : offsets) {
    SCOPED_TRACE(offset);
    button->move(button->pos() + QPoint(offset, offset));
    const QImage grab = wnd.grab().toImage();
    ASSERT_DOUBLE_EQ(grab.devicePixelRatio(), 1.5);
    const QRectF area(QPointF(button->mapTo(&wnd, QPoint(0, 0))) * 1.5, QSizeF(button->size()) * 1.5);
    // Two device pixels in from the edges: the outline is drawn smoothed.
    const int left = qCeil(area.left()) + 2, right = qFloor(area.right()) - 3;
    const int top = qCeil(area.top()) + 2, bottom = qFloor(area.bottom()) - 3;
    // Across the pieces' meeting lines: the middle row crosses the seams at
    // both ends, the columns the seams above and below the middle.
    const int middleY = qRound(area.center().y()), middleX = qRound(area.center().x());
    const int endX = qRound(area.left() + 5 * 1.5), otherEndX = qRound(area.right() - 5 * 1.5);
    const struct {
      const char* line;
      QPoint from, to;
    } lines[] = {{"middle row", {left, middleY}, {right, middleY}},
                 {"middle column", {middleX, top}, {middleX, bottom}},
                 {"left end", {endX, top + 6}, {endX, bottom - 6}},
                 {"right end", {otherEndX, top + 6}, {otherEndX, bottom - 6}}};
    for (const auto& l : lines) {
      const int seams = SeamPixels(grab, l.from, l.to);
      RecordProperty(std::string(l.line) + (offset ? " moved" : ""), seams);
      EXPECT_EQ(seams, 0) << l.line;
    }
  }
}
