// The install flow of the main window: the install click, the start of a
// worker, the product start, the failure notice and the retry.
#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>
#include <csignal>
#include <filesystem>

#include "Common/CAlientWnd.h"
#include "Common/CrashTestFault.h"
#include "Common/MessageBoxWnd.h"
#include "Common/install_ui_mainwnd.h"
#include "ConfigurationService.h"
#include "FuntionImpl.h"
#include "Language.h"
#include "Logger.h"
#include "ProductStart.h"
#include "SingleUserLog.h"
#include "TestSettings.h"
#include "UrlRules.h"
#include "platform/Paths.h"
#include "platform/SafeNames.h"
#include "ui/Accessibility.h"
#include "ui/Container.h"
#include "ui/ControlOps.h"
#include "ui/ImageCache.h"
#include "ui/Markup.h"

namespace {

constexpr const char* kFailureText = "Install failed, please install again!";

}  // namespace

void InstallUIMainWnd::OnInstallClick() {
  QMLOG(" Click install button");
  if (IsCrashTest()) RaiseCrashTestFault();
  session_.Events().InstallClicked();
  if (!AcceptLicenceIfNeeded()) return;
  SendStartTimeOnce();
  session_.Events().InstallChoices(LanguageTelemetryName(currentLanguage_),
                                   ui::GetText(pathEdit_).toStdString() != defaultInstallPath_);
  BeginInstallTask();
}

bool InstallUIMainWnd::AcceptLicenceIfNeeded() {
  if (licenseCheck_ == nullptr || ui::IsSelected(licenseCheck_)) return true;
  const bool agreed = ShowMessageBox(kMsgAgreeLicense) == 1;
  session_.Events().PrivacyAnswered(agreed);
  if (!agreed) {
    QMLOG("not agree Privacy Policy and User License Agreement");
    return false;
  }
  ui::SetSelected(licenseCheck_, true);
  return true;
}

void InstallUIMainWnd::SendStartTimeOnce() {
  if (startTimeSent_) return;
  startTimeSent_ = true;
  const std::string now = GetChinaStandardTime();
  session_.Events().StartTime(now.substr(0, 10), now.size() > 12 ? now.substr(11, 2) : "");
}

int InstallUIMainWnd::BeginInstallTask() {
  if (!AppIsRunning()) {
    session_.Events().FlowError("DL024");
    QMLOG("app is running");
    return -1;
  }
  if (!CheckInstallEnvironment()) return -1;
  FuntionImpl::StopProductService();
  ResizeClient(650, 360);
  CenterWindow();
  progressAnnounce_.Reset();
  AnnounceProgress(0);
  ui::SetText(progressLabel_, FormatWithDouble(formats_.progress, 0.0));
  FocusDefaultButton();  // the running page's
  for (QWidget* notice : {failRetry_, failAdvice_, imgWarning_}) ui::SetVisible(notice, false);
  // A retry that succeeds shows (and says) the language's success text, not the failure's.
  const QString finished = QString::fromStdString(GetLanguageText("install_page", "finish_label", currentLanguage_));
  ui::SetText(finishLabel_, finished);
  ui::SetSpokenName(finishLabel_, ui::MarkupToPlain(finished).simplified());
  ui::SetText(startApp_, QString::fromStdString(GetLanguageText("install_page", "start_app", currentLanguage_)));
  ui::SetBkImage(background_, "skin/backgroud_complete.png");
  // The setting page's header picture is off screen until the finished page:
  // read again then rather than held through the install.
  if (const auto* header = FindControl<ui::Container>("header_layout")) {
    ui::ImageCache::Instance().Release(header->BkImage());
  }
  carousel_->Start(carouselFrameCount_, currentLanguage_, session_.Config().Software_id, carouselInterval_);
  // A retry fetches no banners again, but shows the ones an earlier start
  // brought: the new carousel begins with the built-in pictures.
  if (bannerReady_) {
    OnBannersReady();
  } else {
    session_.StartBanners(currentLanguage_);
  }
  closeMsgType_ = kMsgCancelInstall;
  SetTimer(kTimerFirstProgress, options_.timings.firstProgressMs);
  session_.StartAttempt(GetInstallPath(), currentLanguage_);
  return 0;
}

void InstallUIMainWnd::OnStartAppClick() {
  if (FailureNoticeShown()) {
    RetryInstall();
    return;
  }
  if (!IsExeUrl(session_.Config().Extra_download_url)) {
    ShowPackageInFolder();
    return;
  }
  const bool direct = session_.Facts().waitAnimationSeconds == 0 || WillShowNetFrameCheck(session_.InstallPath());
  AnnounceProductStart();
  if (!direct) {
    hide();  // the waiting window takes its place
    StartBehindWaitingWindow();
  } else if (session_.LaunchProduct() == -1) {
    ShowStartFailureBox(this, currentLanguage_);
  }
  hide();
  Close();
}

// The product started behind the waiting window, which reports a failed
// start (DL019) and tells the user itself. Window thread only.
void InstallUIMainWnd::StartBehindWaitingWindow() {
  const int seconds = session_.SendProductStartEvents();
  CAlientWnd wait(session_.Facts().adminFlag, session_.ProductExePath(), session_.Config().Software_name,
                  session_.ProductVersion(), seconds, currentLanguage_, UserLog());
  wait.ShowModal(this);
}

void InstallUIMainWnd::RetryInstall() {
  QMLOG(" User click try again button to retry");
  session_.Events().RetryClicked(session_.AttemptLabel());
  session_.BeginRetry();
  ApplyProgress(0);
  BeginInstallTask();
}

void InstallUIMainWnd::ShowFailureNotice() {
  if (finishLabel_ != nullptr) ui::SetText(finishLabel_, kFailureText);
  ui::SetSpokenName(finishLabel_, kFailureText);
  for (QWidget* notice : {failRetry_, failAdvice_, imgWarning_}) ui::SetVisible(notice, true);
  ui::SetEnabled(startApp_, true);
  ui::SetText(startApp_, QString::fromStdString(GetLanguageText("install_page", "retry_btn", currentLanguage_)));
  ui::SetVisible(startApp_, true);
  ui::SetVisible(startShortcut_, false);
  AnnounceFailure();
  if (IsAutoRun()) SetTimer(kTimerAutoRunRetry, options_.timings.autoRunRetryMs);
}

bool InstallUIMainWnd::FailureNoticeShown() const {
  return ui::IsVisible(failRetry_) && ui::IsVisible(failAdvice_) && ui::IsVisible(imgWarning_);
}

void InstallUIMainWnd::OpenAdviceLink() {
  session_.Events().AdviceLinkClicked(session_.AttemptLabel());
  const std::string url = session_.AdviceLinkUrl(platform::ExecutablePath());
  if (url.empty()) return;
  QMLOG(" Open Advice Url: " << url);
  OpenWebUrl(url);
}

// The address comes from a server: never a file, a program or a handler.
void InstallUIMainWnd::OpenWebUrl(const std::string& url) {
  if (!IsWebUrl(url)) return;
  if (options_.openUrl) options_.openUrl(url);
  else QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

void InstallUIMainWnd::ShowPackageInFolder() {
  const std::string path = session_.CachedPackagePath();
  QMLOG(" Show package: " << path);
  if (options_.showInFolder) options_.showInFolder(path);
  else QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(UserLog().Paths().workDir)));
}

std::string InstallUIMainWnd::InstallerLanguageCode() const {
  return ::InstallerLanguageCode(currentLanguage_, session_.Facts().downloaderId);
}

std::string InstallUIMainWnd::ProductUrlLabel() const { return ProductPageKey(currentLanguage_); }
