// Progress display, timers and the messages of the worker threads.
#include <QThread>

#include "Common/CAlientWnd.h"
#include "Common/LauncherEntry.h"
#include "Common/MessageBoxWnd.h"
#include "Common/install_ui_mainwnd.h"
#include "CdnFailureCounter.h"
#include "ConfigurationService.h"
#include "EnumErrorCode.h"
#include "Logger.h"
#include "SingleUserLog.h"
#include "UrlRules.h"
#include "platform/DesktopId.h"
#include "ui/ControlOps.h"

namespace {

// Carries the session's steps from its threads to the window's thread and shows them. The
// session's calls become posted messages, HandleCustomMessage acts on them, and timers move the
// bar between steps. The bar passes through a download band, a verification band and an install
// band, and each creep timer takes its next value from the session's shown progress. Once setup
// has ended and the bar has run out, the timers tell the session that the animation is over. The
// handlers for success and failure share LeaveRunning to bring back the finished page.
constexpr int kDownloadBand = InstallSession::kDownloadBand;
constexpr int kVerifyBandEnd = 90;

// The desktop entry the dock ties the launcher progress to.
QString LauncherUri() {
  return QStringLiteral("application://") + QLatin1String(platform::kDesktopId) + QStringLiteral(".desktop");
}

}  // namespace

// Posting lets the calling thread go on without touching a control; the step is carried out later
// in HandleCustomMessage, which drops it once the window is closing.
void InstallUIMainWnd::Verifying() { PostMessage(this, kMsgVerifyStart); }

void InstallUIMainWnd::SetupRunning() { PostMessage(this, kMsgInstallStarted); }

void InstallUIMainWnd::Installed() { PostMessage(this, kMsgInstalled); }

void InstallUIMainWnd::NotInstaller() { PostMessage(this, kMsgNotInstaller); }

// Only a failed download carries a result code, which OnDownloadFailed uses to choose the message
// box.
void InstallUIMainWnd::Failed(InstallFailure reason, int downloadResult) {
  switch (reason) {
    case InstallFailure::kDownload: PostMessage(this, kMsgDownloadFailed, downloadResult); break;
    case InstallFailure::kSetupTimeout: PostMessage(this, kMsgInstallTimeout); break;
    case InstallFailure::kSignature: PostMessage(this, kMsgSignatureFailed); break;
  }
}

void InstallUIMainWnd::StartProductRequested() { PostMessage(this, kMsgWorkerStartApp); }

void InstallUIMainWnd::ProductStartFailed() { PostMessage(this, kMsgWorkerStartFailed); }

void InstallUIMainWnd::CloseRequested() { PostMessage(this, kMsgWorkerClose); }

// The text does not fit a message's integer parameters, so a queued call carries its own copy.
// closing_ is tested when the call runs, since the window may close after it was queued.
void InstallUIMainWnd::OpenUrl(const std::string& url) {
  QMetaObject::invokeMethod(
      this,
      [this, url] {
        if (!closing_) OpenWebUrl(url);
      },
      Qt::QueuedConnection);
}

void InstallUIMainWnd::SetProgress(int percent) {
  if (QThread::currentThread() != thread()) {
    PostMessage(this, kMsgSetProgress, percent);
    return;
  }
  // The comparison runs on the window's thread, so a late message cannot pull the bar back: with
  // 40 shown, a posted 38 or 40 is ignored.
  if (session_.ShownProgress() >= percent) return;
  ApplyProgress(percent);
}

// Has no guard against going backwards, which RetryInstall needs to reset the bar to 0; other
// callers go through SetProgress. The session's value is stored as well, because the timers
// compute their next step from it.
void InstallUIMainWnd::ApplyProgress(int percent) {
  session_.ProgressShown(percent);
  AnnounceProgress(percent);
  ui::SetText(progressLabel_, FormatWithDouble(formats_.progress, static_cast<double>(percent)));
  ui::SetValue(progressBar_, percent);
  SetTaskbarProgress(percent);
  emit progressChanged(percent);
}

long InstallUIMainWnd::HandleCustomMessage(int msg, std::intptr_t wParam, std::intptr_t, bool& handled) {
  handled = true;
  if (closing_) return 0;  // the window has closed: the worker only winds down
  switch (msg) {
    case kMsgMessageBoxResult: session_.ClearCachedPackage(); break;
    case kMsgDownloadFailed: OnDownloadFailed(wParam); break;
    case kMsgNotInstaller: OnNotInstaller(); break;
    case kMsgVerifyStart:
      SetProgress(kDownloadBand);
      SetTimer(kTimerVerifyCreep, options_.timings.verifyCreepMs);
      break;
    case kMsgInstallStarted:
      // The verification creep ends before the install creep starts, so two timers do not advance
      // the bar together. If the creep has already reached 90, the next call changes nothing.
      KillTimer(kTimerVerifyCreep);
      SetProgress(kVerifyBandEnd);
      SetTimer(kTimerInstallCreep, options_.timings.installCreepMs);
      break;
    case kMsgInstallTimeout: OnInstallTimeout(); break;
    case kMsgInstalled: OnInstalled(); break;
    case kMsgSignatureFailed: OnSignatureFailed(); break;
    case kMsgSetProgress: SetProgress(static_cast<int>(wParam)); break;
    case CBannerThread::kMsgBannerReady: OnBannersReady(); break;
    case kMsgWorkerStartApp: OnStartAppClick(); break;
    case kMsgWorkerStartFailed:
      ShowStartFailureBox(this, currentLanguage_);
      hide();
      Close();
      break;
    case kMsgWorkerClose:
      hide();
      Close();
      break;
    default: handled = false; break;
  }
  return 0;
}

// Leaving the running page: the carousel stops, the setting
// page comes back with its finished page, and a close no longer asks.
void InstallUIMainWnd::LeaveRunning() {
  if (carousel_) carousel_->Stop();
  // Left running, these timers would go on moving the bar after the running page has gone.
  KillTimer(kTimerFirstProgress);
  KillTimer(kTimerVerifyCreep);
  ui::SetEnabled(closeBtn_, true);
  ui::SelectItem(mainTab_, 0);
  closeMsgType_ = kMsgPlain;
  FocusDefaultButton();
}

void InstallUIMainWnd::OnDownloadFailed(std::intptr_t wParam) {
  SetTaskbarError();
  // Results not named below keep kMsgUrlFail. CdnFailed shares the timeout box with NoProgress,
  // but is also counted under the software's name.
  int type = kMsgUrlFail;
  if (wParam == NetworkDown) type = kMsgInternetFail;
  else if (wParam == NoProgress) type = kMsgInternetTimeout;
  else if (wParam == CdnFailed) {
    AddRequestTooMuchTimes(session_.Config().Software_name);
    type = kMsgInternetTimeout;
  }
  ShowMessageBox(type);
  ui::SetEnabled(closeBtn_, true);
  session_.Events().DownloadFailureShown(session_.AttemptLabel());
  // The notice turns the start button into a retry, because OnStartAppClick tests whether the
  // notice is visible. It comes before LeaveRunning so that the button is ready when the default
  // focus is set.
  ShowFailureNotice();
  LeaveRunning();
}

void InstallUIMainWnd::OnInstallTimeout() {
  ShowFailureNotice();
  SetTaskbarError();
  ShowMessageBox(kMsgInstallRunTimeout);
  LeaveRunning();
}

void InstallUIMainWnd::OnSignatureFailed() {
  SetTaskbarError();
  ShowMessageBox(kMsgMd5Fail);
  ui::SetEnabled(closeBtn_, true);
  ShowFailureNotice();
  LeaveRunning();
}

void InstallUIMainWnd::OnNotInstaller() {
  // There is no setup program to wait for, so the bar goes straight to 100 without the install
  // creep.
  SetProgress(100);
  session_.WriteProductLanguage();
  LeaveRunning();
  ui::SetVisible(startApp_, true);
}

// Every downloaded banner is in the image cache: the carousel shows them,
// each position falling back to its built-in picture.
void InstallUIMainWnd::OnBannersReady() {
  // Set even when no carousel exists, so that the next BeginInstallTask reuses these banners
  // instead of fetching them again.
  bannerReady_ = true;
  if (!carousel_) return;
  carousel_->UseDownloadedPictures(QString::fromStdString(UserLog().Paths().workDir + "/"),
                                   QString::fromStdString(banners_->FirstBannerExtension()));
}

void InstallUIMainWnd::OnInstalled() {
  KillTimer(kTimerInstallCreep);
  KillTimer(kTimerLastProgress);
  LeaveRunning();
  ui::SetVisible(startApp_, true);
  ui::SetVisible(startShortcut_, false);
  AnnounceInstalled();
  SetTaskbarProgress(100);  // the bar may end the animation below 100; the entry shows the end
  SetTaskbarProgress(-1);
}

void InstallUIMainWnd::OnTimer(int id) {
  switch (id) {
    case kTimerFirstProgress:
      // Timers repeat until killed, so a single-use one kills itself first. The step to 1 is
      // ignored if a download has already moved the bar.
      KillTimer(kTimerFirstProgress);
      SetProgress(1);
      break;
    case kTimerVerifyCreep:
      // With 89 shown, 90 is not above the limit and is applied; at 90 the next value would be 91,
      // so the timer stops and the bar waits there.
      if (session_.VerifyCreepStopped() || session_.ShownProgress() + 1 > kVerifyBandEnd) KillTimer(kTimerVerifyCreep);
      else SetProgress(session_.ShownProgress() + 1);
      break;
    case kTimerInstallCreep: OnInstallCreep(); break;
    case kTimerLastProgress: OnLastProgress(); break;
    case kTimerCarousel:
      if (carousel_) carousel_->OnTimer();
      break;
    case kTimerAutoRunStart:
      // Killed before the click, which can open a modal box; a repeat during it would click again.
      KillTimer(kTimerAutoRunStart);
      OnInstallClick();
      break;
    case kTimerAutoRunRetry:
      KillTimer(kTimerAutoRunRetry);
      OnStartAppClick();
      break;
    default: break;
  }
}

void InstallUIMainWnd::OnInstallCreep() {
  const int next = session_.ShownProgress() + 1;
  const bool finished = session_.SetupHasEnded();
  QMLOG(" TIMER_INSTALLPROGRESS_ID: " << finished << ", " << next);
  // While setup runs the bar climbs by one per tick and goes no further than 99.
  if (!finished && next < 100) {
    SetProgress(next);
    return;
  }
  KillTimer(kTimerInstallCreep);
  if (!finished) return;
  // With 98 shown, next is 99 and the animation ends at once; with 97 shown, next is 98 and the
  // last-progress timer covers the rest.
  if (next > 98) session_.ProgressAnimationEnded();
  else SetTimer(kTimerLastProgress, options_.timings.lastProgressMs);
}

void InstallUIMainWnd::OnLastProgress() {
  const int next = session_.ShownProgress() + 1;
  QMLOG(" TIMER_ATLASTPROGRESS_ID: " << session_.SetupHasEnded() << ", " << next);
  if (next <= 100) SetProgress(next);
  // The value is read again after the step, so the tick that moves 99 to 100 also ends the
  // animation. A bar already at 100 skips the step but still ends it.
  if (session_.ShownProgress() >= 100) {
    KillTimer(kTimerLastProgress);
    session_.ProgressAnimationEnded();
  }
}

int InstallUIMainWnd::ShowMessageBox(int type) {
  QMLOG(" ShowMsgBox: " << type);
  MessageBoxWnd box(type, currentLanguage_);
  return box.ShowModal(this);
}

// The dock's progress through the launcher-entry signal, made on first use.
void InstallUIMainWnd::SetTaskbarProgress(int percent) {
  if (!launcher_) launcher_ = std::make_unique<LauncherEntry>(LauncherUri());
  launcher_->SetProgress(percent);
}

void InstallUIMainWnd::SetTaskbarError() {
  // A failure can come before any progress was shown, so the entry may have to be made here too.
  if (!launcher_) launcher_ = std::make_unique<LauncherEntry>(LauncherUri());
  launcher_->SetError();
}
