#pragma once
// The program's main window: a view over the install session, on the named
// controls of "InstallMainWnd.xml". The user chooses language and folder,
// accepts the licence and clicks install; the window runs the pre-install
// checks, asks its InstallSession for an attempt, shows the session's steps
// and its own progress timers, and offers start, retry or close.
// WaitForAllThreadExit has the session wait for the threads it started.
//
// Threads: controls and timers belong to the window's thread. The session
// calls IInstallSessionView from the workers' and the engine's threads, and
// the telemetry delivery thread calls ITelemetryWindow; those calls read
// atomics or the session's guarded values, or hand the step to the window's
// thread.
#include <QSocketNotifier>
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "Common/CBannerThread.h"
#include "Common/CCarousel.h"
#include "CConfigure.h"
#include "Common/LanguageTexts.h"
#include "Common/MainWindowOptions.h"
#include "InstallSession.h"
#include "TelemetryContext.h"
#include "ui/Accessibility.h"
#include "platform/WindowProbe.h"
#include "ui/WindowImplBase.h"

class CSingleUserLog;
class LauncherEntry;

// Timer ids of the main window.
enum MainWindowTimer : int {
  kTimerVerifyCreep = 1920,
  kTimerInstallCreep = 1921,
  kTimerFirstProgress = 1922,
  kTimerLastProgress = 1923,
  kTimerCarousel = 2000,
  kTimerAutoRunStart = 666,
  kTimerAutoRunRetry = 888,
};

// Messages by which the session's steps reach the window's thread
// (wParam in brackets).
enum MainWindowMessage : int {
  kMsgDownloadFailed = 2944,     // [14 (no URL) or the download result]
  kMsgNotInstaller = 2945,       // downloaded; the package is not an installer
  kMsgVerifyStart = 2946,        // download complete, verification starts
  kMsgInstallStarted = 2947,     // setup program started
  kMsgInstallTimeout = 2948,     // setup program did not finish in time
  kMsgInstalled = 2949,          // setup finished and the progress animation ended
  kMsgSignatureFailed = 2950,    // the package failed its signature check
  kMsgSetProgress = 2960,        // [percent] from a download thread
  kMsgWorkerStartApp = 2962,     // the worker clicks "start_app"
  kMsgWorkerClose = 2963,        // the worker closes the window
  kMsgWorkerStartFailed = 2964,  // the worker could not start the product
};

class InstallUIMainWnd : public ui::WindowImplBase, public IInstallSessionView, public ITelemetryWindow {
  Q_OBJECT
 public:
  explicit InstallUIMainWnd(MainWindowOptions options = {});
  ~InstallUIMainWnd() override;

  // Creates the window (class name, or "QM_UI_Frame" while it is empty);
  // the skin then sets its size and InitWindow closes the panel.
  bool Create(const std::string& className, const std::string& title, int width, int height);
  // Waits for every thread the session started, the configuration query and
  // the workers at most options.threadExitLimitMs each (then logs and goes
  // on); the banner thread until it ends.
  void WaitForAllThreadExit();
  InstallSession& Session() { return session_; }

  QString GetWindowClassName() const override;
  QString GetSkinFile() const override { return "InstallMainWnd.xml"; }

  // Shows message box type modally; 1 for the affirmative button.
  int ShowMessageBox(int type);
  // The only way the progress bar changes; never backwards. Safe from any
  // thread: calls from other threads are handed to the window's thread.
  void SetProgress(int percent);
  int BeginInstallTask();
  int GetIEProxyConfig();

  // Pre-install checks.
  bool AppIsRunning();  // true when the product is NOT running
  bool CheckInstallEnvironment();
  int EnoughFreeSpace(bool unused, std::int64_t size, std::uint64_t& freeBytes);
  bool IsPathPendingRename(const std::string& path) const;
  int BrowseInstallFolder();
  bool ShowDiskSpace(const std::string& folder);
  bool WillShowNetFrameCheck(const std::string& folder) const { return InstallSession::WillShowNetFrameCheck(folder); }

  // State for tests and tools.
  int CurrentLanguage() const { return currentLanguage_; }
  int CloseMsgType() const { return closeMsgType_; }
  bool IsRetryState() const { return session_.IsRetry(); }
  float FreeSpaceGB() const { return freeSpaceGB_; }
  CSingleUserLog& UserLog() const { return session_.UserLog(); }
  int InstallProgressValue() const { return session_.ShownProgress(); }

  // IInstallSessionView: called by the session on the workers' and the
  // engine's threads; each step is handed to the window's thread.
  void DownloadProgressed(int percent) override { SetProgress(percent); }
  void Verifying() override;
  void SetupRunning() override;
  void Installed() override;
  void NotInstaller() override;
  void Failed(InstallFailure reason, int downloadResult) override;
  void OpenUrl(const std::string& url) override;
  void StartProductRequested() override;
  void ProductStartFailed() override;
  void CloseRequested() override;
  void ReleaseInstanceLock() override;

  // Installation folder of the pre-install checks, from the path box.
  std::string GetInstallPath() const;
  // Installer language code and "product_url_…" label of the chosen language.
  std::string InstallerLanguageCode() const;
  std::string ProductUrlLabel() const;
  const InstallHandshake& Handshake() const { return session_.Handshake(); }

  // ITelemetryWindow: read by the telemetry delivery thread.
  std::string ProductVersion() const override { return session_.ProductVersion(); }
  int LanguageId() const override { return currentLanguage_; }

 signals:
  // The bar took a new value (window thread).
  void progressChanged(int percent);

 protected:
  void InitWindow() override;
  void OnClick(const ui::TNotifyUI& msg) override;
  void OnItemSelect(const ui::TNotifyUI& msg) override;
  void OnSelectChanged(const ui::TNotifyUI& msg) override;
  void Notify(const ui::TNotifyUI& msg) override;
  long HandleCustomMessage(int msg, std::intptr_t wParam, std::intptr_t lParam, bool& handled) override;
  void OnTimer(int id) override;
  void OnClose() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Keyboard and screen readers (install_ui_mainwnd_access.cpp).
  void NameControlsForScreenReaders();
  void ShowStatusText();
  void AnnounceProgress(int percent);
  void AnnounceInstalled();
  void AnnounceFailure();
  void AnnounceProductStart();
  // Window start-up (install_ui_mainwnd.cpp).
  void LookUpControls();
  std::map<std::string, std::string> ReadEmbeddedItems();
  void LogStartupFacts();
  void SendLaunchEvents();
  void ReportFirstRunOnThisComputer();
  void StartLanguage();
  void ApplyLanguage();
  void ListenForRaiseRequests();
  void TogglePanel(int page);
  void CloseRequest();
  void CloseLabelAndStage(std::string& label, std::string& stage) const;

  // Install flow (install_ui_mainwnd_install.cpp).
  void OnInstallClick();
  bool AcceptLicenceIfNeeded();
  void SendStartTimeOnce();
  void StartWorker();
  void OnStartAppClick();
  void RetryInstall();
  void StartBehindWaitingWindow();
  void ShowFailureNotice();
  bool FailureNoticeShown() const;
  void OpenAdviceLink();
  void OpenWebUrl(const std::string& url);
  void ShowPackageInFolder();
  void LeaveRunning();

  // Worker messages, timers, progress (install_ui_mainwnd_progress.cpp).
  void OnDownloadFailed(std::intptr_t wParam);
  void OnInstallTimeout();
  void OnSignatureFailed();
  void OnInstalled();
  void OnBannersReady();
  void OnNotInstaller();
  void OnInstallCreep();
  void OnLastProgress();
  void ApplyProgress(int percent);
  void SetTaskbarError();
  void SetTaskbarProgress(int percent);

  MainWindowOptions options_;
  std::string className_;
  // A second instance's request to come to the front (see platform::RaiseWindowOfClass).
  platform::RaiseListener raiseListener_;
  std::unique_ptr<QSocketNotifier> raiseNotifier_;  // declared after the listener: goes first

  // Controls, looked up once.
  QWidget *closeBtn_ = nullptr, *minBtn_ = nullptr, *mainTab_ = nullptr, *pageLayout_ = nullptr, *setLayout_ = nullptr,
          *pathEdit_ = nullptr, *progressBar_ = nullptr, *progressLabel_ = nullptr, *spaceNeed_ = nullptr,
          *spaceFree_ = nullptr, *installSetting_ = nullptr, *licenseLink_ = nullptr, *licenseCheck_ = nullptr,
          *agreeImprovement_ = nullptr, *installBtn_ = nullptr, *licenseEnglish_ = nullptr, *licenseJapanese_ = nullptr,
          *licenseText_ = nullptr, *licenseTextLayout_ = nullptr, *languageCombo_ = nullptr,
          *selectLanguageText_ = nullptr, *installPathText_ = nullptr, *browserBtn_ = nullptr, *imagePlay_ = nullptr,
          *background_ = nullptr, *failRetry_ = nullptr, *failAdvice_ = nullptr, *imgWarning_ = nullptr,
          *startApp_ = nullptr, *startShortcut_ = nullptr, *installMinBtn_ = nullptr, *installCloseBtn_ = nullptr,
          *finishLabel_ = nullptr;

  std::string defaultInstallPath_;
  bool startTimeSent_ = false;

  // Window state.
  std::atomic<int> currentLanguage_{0};
  int closeMsgType_ = 2;
  bool bannerReady_ = false;
  std::atomic<bool> closing_{false};
  int carouselFrameCount_ = 0, carouselInterval_ = CCarousel::kDefaultIntervalMs;
  // The running page's carousel and the thread that fetches its banners
  // (owned by the session).
  std::unique_ptr<CCarousel> carousel_;
  CBannerThread* banners_ = nullptr;
  // The progress on the dock or task manager.
  std::unique_ptr<LauncherEntry> launcher_;
  float freeSpaceGB_ = 0;
  LanguageFormats formats_;
  std::int64_t createdAtMs_ = 0;

  ui::AnnounceThrottle progressAnnounce_;

  // Last: it waits for its threads, which call this window, before any
  // other member goes.
  InstallSession session_;
};
