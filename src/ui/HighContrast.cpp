/*
 * Keeps one process-wide high-contrast decision in an atomic. HighContrast fills it on first use
 * through RefreshHighContrast, which gathers the facts and passes them to WantsHighContrast; that
 * function looks only at its argument, so a decision can be tried with made-up facts.
 */
#include "ui/HighContrast.h"

#include <QSettings>
#include <QtGlobal>
#include <atomic>

#include "platform/Paths.h"

namespace ui {
namespace {

std::atomic<int> g_state{-1};  // -1 unread, 0 off, 1 on

bool IsHighContrastTheme(const QString& theme) {
  // "HighContrast", "HighContrastInverse", "HighContrast:dark".
  return theme.trimmed().startsWith(QLatin1String("HighContrast"), Qt::CaseInsensitive);
}

// 1 on, 0 off, -1 not a switch.
int Switch(const QString& value) {
  const QString v = value.trimmed().toLower();
  if (v == "1" || v == "true" || v == "on" || v == "yes") return 1;
  if (v == "0" || v == "false" || v == "off" || v == "no") return 0;
  return -1;
}

}  // namespace

bool WantsHighContrast(const HighContrastFacts& facts) {
  const int forced = Switch(facts.overrideValue);
  // An empty or unrecognised override such as "2" gives -1 and leaves the decision to the theme
  // names.
  if (forced >= 0) return forced == 1;
  // GTK_THEME replaces the settings' theme for GTK programs, so it decides when set.
  if (!facts.gtkThemeEnv.trimmed().isEmpty()) return IsHighContrastTheme(facts.gtkThemeEnv);
  return IsHighContrastTheme(facts.gtkThemeName);
}

HighContrastFacts ReadHighContrastFacts() {
  HighContrastFacts facts;
  facts.overrideValue = qEnvironmentVariable("QM_HIGH_CONTRAST");
  facts.gtkThemeEnv = qEnvironmentVariable("GTK_THEME");
  const QString file = QString::fromStdString(platform::ConfigHome()) + "/gtk-3.0/settings.ini";
  const QSettings settings(file, QSettings::IniFormat);
  // A missing file or key gives an empty name, which counts as no high-contrast theme.
  facts.gtkThemeName = settings.value("Settings/gtk-theme-name").toString();
  return facts;
}

bool HighContrast() {
  // Threads that meet here may each read the facts; each stores a complete 0 or 1.
  if (g_state.load() < 0) RefreshHighContrast();
  return g_state.load() == 1;
}

void RefreshHighContrast() { g_state.store(WantsHighContrast(ReadHighContrastFacts()) ? 1 : 0); }

}  // namespace ui
