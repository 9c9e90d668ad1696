// The main window for keyboard and screen-reader users: names of controls
// whose text sits elsewhere, progress announcements, and the panel below the
// header leaving the Tab order while it is closed.
#include <QResizeEvent>

#include "Common/CAlientWnd.h"
#include "Common/install_ui_mainwnd.h"
#include "ui/ControlOps.h"
#include "ui/Markup.h"

namespace {

constexpr int kMaxDots = 10;
constexpr int kPanelClosedHeight = 360;  // the window's height with the panel closed

QString Plain(const QWidget* control) { return ui::MarkupToPlain(ui::GetText(control)).simplified(); }

// The words of a text's link ("Vantor License Agreement"), else all its words.
QString LinkText(const QWidget* control) {
  const QString markup = ui::GetText(control);
  const qsizetype from = markup.indexOf("{a}"), to = markup.indexOf("{/a}");
  if (from < 0 || to <= from) return Plain(control);
  return ui::MarkupToPlain(markup.mid(from + 3, to - from - 3)).simplified();
}

// The progress stages as a close reports them: download, verification, install.
int ProgressStage(int percent) { return percent <= 84 ? 0 : percent <= 90 ? 1 : 2; }

}  // namespace

void InstallUIMainWnd::NameControlsForScreenReaders() {
  // Controls named by the text beside them, in the current language.
  // The list is named by the label beside it; its value stays the language.
  ui::SetLabelledBy(languageCombo_, selectLanguageText_);
  if (pathEdit_ != nullptr) pathEdit_->setAccessibleName(Plain(installPathText_));
  if (licenseCheck_ != nullptr) licenseCheck_->setAccessibleName(Plain(licenseLink_));
  // The finished page's texts speak only when announced (their shown words).
  ui::SetSpokenName(finishLabel_, Plain(finishLabel_));
  ui::SetSpokenName(failRetry_, Plain(failRetry_));
  // The licence text's scrolling area is a Tab stop: named by the licence's title.
  if (QWidget* area = FindControl("license_scroll")) area->setAccessibleName(LinkText(licenseLink_));
  if (progressBar_ != nullptr) {
    // The status text without its number: "Installing, please wait...".
    const QString heading = ui::MarkupToPlain(formats_.progress).section('%', 0, 0).simplified();
    progressBar_->setAccessibleName(heading.isEmpty() ? QStringLiteral("Progress") : heading);
  }
  // The title bar's close button is a picture: the language's "Close" of the running page.
  if (closeBtn_ != nullptr && !Plain(installCloseBtn_).isEmpty()) closeBtn_->setAccessibleName(Plain(installCloseBtn_));
  // The carousel dots are pictures only; the language files have no text for them.
  int count = 0;
  while (count < kMaxDots && FindControl(QString("image_play_option%1").arg(count + 1)) != nullptr) ++count;
  for (int k = 1; k <= count; ++k) {
    FindControl(QString("image_play_option%1").arg(k))->setAccessibleName(QString("Slide %1 of %2").arg(k).arg(count));
  }
}

// The status shows the format filled in, and is read by what it shows. A
// new language changes it quietly: only the throttled announcements speak.
void InstallUIMainWnd::ShowStatusText() {
  const QString shown = FormatWithDouble(formats_.progress, static_cast<double>(session_.ShownProgress()));
  ui::SetSpokenName(progressLabel_, ui::MarkupToPlain(shown).simplified());
  ui::SetText(progressLabel_, shown);
}

// The status label is read by its spoken name, updated only here, so the
// changes of its text are not heard one by one.
void InstallUIMainWnd::AnnounceProgress(int percent) {
  if (progressLabel_ == nullptr || !progressAnnounce_.Take(percent, ProgressStage(percent))) return;
  const QString text =
      ui::MarkupToPlain(FormatWithDouble(formats_.progress, static_cast<double>(percent))).simplified();
  ui::Announce(progressLabel_, text);
}

// The end of the install and its failures are heard once each, through the
// finished page's texts that show them.
void InstallUIMainWnd::AnnounceInstalled() { ui::Announce(finishLabel_, Plain(finishLabel_)); }

void InstallUIMainWnd::AnnounceFailure() { ui::Announce(failRetry_, Plain(failRetry_)); }

void InstallUIMainWnd::AnnounceProductStart() {
  ui::Announce(finishLabel_, CAlientWnd::StartingText(currentLanguage_));
}

void InstallUIMainWnd::resizeEvent(QResizeEvent* event) {
  ui::WindowImplBase::resizeEvent(event);
  // Closed, the panel lies below the window's edge: Tab must not reach it.
  if (setLayout_ != nullptr) setLayout_->setVisible(event->size().height() > kPanelClosedHeight);
}
