// At 200 % (QT_SCALE_FACTOR=2) on a screen of 1280 x 800 device pixels, the
// 650 x 560 main window would be 1300 x 1120: the screen's scale is lowered
// so that it fits, aspect kept, and the window stays inside the screen's
// available area.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QtCore/qtestsupport_core.h>
#include <cstdlib>

#include "platform/SkinResourceTable.h"
#include "support/OffscreenScreen.h"
#include "ui/ImageCache.h"
#include "ui/ScreenFit.h"
#include "ui/UiApplication.h"
#include "ui/WindowImplBase.h"

namespace {

class SmallScreenEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_SCALE_FACTOR", "2", 1);  // read once, when the application starts
    OffscreenScreen screen(1280, 800);
    ui::EnsureApplication();
    ASSERT_TRUE(platform::UseEmbeddedSkinArchive());
  }
};
[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new SmallScreenEnvironment);

class SkinWnd : public ui::WindowImplBase {
 public:
  explicit SkinWnd(const char* skin) : skin_(skin) {}
  QString GetWindowClassName() const override { return "QM_UI_Test"; }
  QString GetSkinFile() const override { return skin_; }

 private:
  QString skin_;
};

}  // namespace

TEST(ScreenFit, FactorKeepsTheAspectAndNeverEnlarges) {
  const struct {
    QSize available, layout;
    double factor;
  } cases[] = {
      {{640, 400}, {650, 560}, 400.0 / 560},   // 200 % on 1280 x 800: the height decides
      {{640, 1000}, {650, 560}, 640.0 / 650},  // the width decides
      {{1920, 1080}, {650, 560}, 1.0},         // fits: unchanged, never enlarged
      {{650, 560}, {650, 560}, 1.0},
      {{}, {650, 560}, 1.0},
      {{640, 400}, {}, 1.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ui::FitFactor(c.available, c.layout), c.factor);
}

TEST(ScreenFit, MainWindowFitsTheSmallScreenAndStaysOnIt) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->geometry().size() * screen->devicePixelRatio(), QSize(1280, 800));
  const double before = screen->devicePixelRatio();
  RecordProperty("dpr_before", QString::number(before).toStdString());
  EXPECT_DOUBLE_EQ(before, 2.0);

  SkinWnd wnd("InstallMainWnd.xml");
  ASSERT_TRUE(wnd.Create(nullptr, "small screen", 650, 560));
  wnd.CenterWindow();
  wnd.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return wnd.isVisible(); }, 120000));
  const double ratio = wnd.devicePixelRatio();
  RecordProperty("dpr_after", QString::number(ratio).toStdString());
  EXPECT_LT(ratio, 2.0);
  EXPECT_GT(ratio, 1.0);  // the 2x pictures still draw it
  EXPECT_EQ(ui::SkinArtScale(), 2);
  EXPECT_EQ(wnd.size(), QSize(650, 560));  // the layout as it was: aspect kept
  // In device pixels, never larger than the screen.
  EXPECT_LE(wnd.width() * ratio, 1280.0);
  EXPECT_LE(wnd.height() * ratio, 800.0);
  EXPECT_TRUE(screen->availableGeometry().contains(wnd.frameGeometry()))
      << wnd.frameGeometry().x() << "," << wnd.frameGeometry().y();
  const QPixmap grab = wnd.grab();
  EXPECT_DOUBLE_EQ(grab.devicePixelRatio(), ratio);
  EXPECT_LE(grab.width(), 1280);
  EXPECT_LE(grab.height(), 800);

  // A box over the shown window changes nothing under the user.
  SkinWnd box("MessageBox.xml");
  ASSERT_TRUE(box.Create(&wnd, "box", 452, 190));
  EXPECT_DOUBLE_EQ(wnd.devicePixelRatio(), ratio);
}
