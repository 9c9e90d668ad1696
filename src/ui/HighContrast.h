#pragma once
// Whether the windows draw for high contrast: texts at 4.5:1 and controls'
// edges at 3:1 or more against what lies beneath them, the skin's hues kept.
// Off by default (the skin's own colours). What is read, in this order:
//   QM_HIGH_CONTRAST   "1", "true", "on", "yes" forces it on; "0", "false",
//                      "off", "no" forces it off (users and tests)
//   GTK_THEME          a theme named HighContrast* or HighContrastInverse
//                      (GTK's own override, "HighContrast:dark" included)
//   gtk-theme-name     in [Settings] of $XDG_CONFIG_HOME/gtk-3.0/settings.ini
//                      (default ~/.config), the theme desktops set when their
//                      high-contrast switch is on
// No process is started and dconf is not read: GNOME 42's separate
// "high-contrast" key reaches this program only through the theme name.
// Qt 6.4 offers no contrast hint (QStyleHints has none before 6.10).
#include <QString>

namespace ui {

struct HighContrastFacts {
  QString overrideValue;  // QM_HIGH_CONTRAST, empty when unset
  QString gtkThemeEnv;    // GTK_THEME
  QString gtkThemeName;   // gtk-theme-name from settings.ini
};

bool WantsHighContrast(const HighContrastFacts& facts);

// The facts of this process's environment and the user's GTK settings.
HighContrastFacts ReadHighContrastFacts();

// The decision for this process, read on first use; windows built later
// follow a refresh (tests switch it through QM_HIGH_CONTRAST).
bool HighContrast();
void RefreshHighContrast();

inline constexpr double kTextContrast = 4.5;     // texts against their background
inline constexpr double kControlContrast = 3.0;  // edges of controls, dots, boxes

}  // namespace ui
