// The high-contrast decision over the facts it reads, and the colours it
// picks: the skin's hue kept, the ratio reached against all that lies beneath.
#include <gtest/gtest.h>

#include "ui/Contrast.h"
#include "ui/HighContrast.h"

TEST(HighContrast, DecisionOverTheDesktopsFacts) {
  const struct {
    ui::HighContrastFacts facts;
    bool on;
  } cases[] = {
      {{}, false},
      {{"1", "", ""}, true},
      {{"true", "", ""}, true},
      {{" ON ", "", ""}, true},
      {{"0", "HighContrast", "HighContrast"}, false},  // the user's override wins
      {{"off", "", "HighContrast"}, false},
      {{"", "HighContrast", ""}, true},
      {{"", "HighContrast:dark", ""}, true},
      {{"", "HighContrastInverse", ""}, true},
      {{"", "Adwaita", "HighContrast"}, false},  // GTK_THEME replaces the settings' theme
      {{"", "", "HighContrast"}, true},
      {{"", "", "highcontrast"}, true},
      {{"", "", "Adwaita-dark"}, false},
      {{"maybe", "", "Adwaita"}, false},  // not a switch: the theme decides
      {{"maybe", "", "HighContrast"}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ui::WantsHighContrast(c.facts), c.on)
        << c.facts.overrideValue.toStdString() << " | " << c.facts.gtkThemeEnv.toStdString() << " | "
        << c.facts.gtkThemeName.toStdString();
  }
}

TEST(HighContrast, ReadableShadesKeepTheHueAndReachTheRatio) {
  const ui::Backdrop white;
  const ui::Backdrop header{QColor(0x5b, 0x48, 0xe0), QColor(0x6c, 0x5c, 0xe7)};
  const struct {
    QColor color;
    ui::Backdrop under;
    double ratio;
    double before;  // the skin's own figure, 0 to skip
  } cases[] = {
      {QColor(0x83, 0x72, 0xff), white, 4.5, 3.6},   // the accent text on white
      {QColor(0xff, 0xe7, 0xa8), header, 4.5, 0},    // the failure's yellow on the purple header
      {QColor(0xd4, 0xd0, 0xea), white, 3.0, 1.5},   // the edit's edge
      {QColor(0x77, 0x77, 0x77), white, 4.5, 4.48},  // a grey a hair short
      {QColor(0x33, 0x33, 0x33), white, 4.5, 0},     // already readable: unchanged
      {QColor(Qt::white), ui::Backdrop{QColor(0x28, 0x1e, 0x5a), QColor(0x28, 0x1e, 0x5a)}, 4.5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.color.name().toStdString());
    if (c.before > 0) {
      EXPECT_NEAR(ui::WorstContrast(c.color, c.under), c.before, 0.02);
    }
    const QColor shade = ui::ReadableOn(c.color, c.under, c.ratio);
    EXPECT_GE(ui::WorstContrast(shade, c.under), c.ratio);
    if (ui::WorstContrast(c.color, c.under) >= c.ratio) {
      EXPECT_EQ(shade, c.color);
    }
    if (c.color.hslSaturation() > 0 && shade != QColor(Qt::black) && shade != QColor(Qt::white)) {
      EXPECT_NEAR(shade.toHsl().hslHue(), c.color.toHsl().hslHue(), 3);
    }
  }
  // A backdrop from black to white: no colour reaches 4.6 against both (a
  // mid-tone reaches 4.58 at most), so the better of black and white.
  const QColor none = ui::ReadableOn(QColor(0x83, 0x72, 0xff), ui::Backdrop{Qt::black, Qt::white}, 4.6);
  EXPECT_TRUE(none == QColor(Qt::black) || none == QColor(Qt::white));
}
