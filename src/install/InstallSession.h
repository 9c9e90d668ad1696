#pragma once
// One window's install flow without the window: the embedded items, the
// configuration record with the lock its background query and the workers
// take turns under, one install worker per attempt and the banner job, the
// end of the progress animation that a finished worker waits for, and the
// rules for the product's path and the advice link. A view (the main
// window, or a test's recorder) shows what the session tells it through
// IInstallSessionView and asks it to begin an attempt, start the product or
// close; the session knows no toolkit.
//
// Threads: the view's calls come from one thread (the window's). The
// workers call the session as their IInstallObserver on their own threads,
// and DownloadProgress also comes from the engine's threads; the session
// passes each step on to the view from the caller's thread, and the view
// hands it to its own. What the workers and the view both touch is atomic,
// under mutex_, fixed before the first worker starts (the items and their
// facts), or the configuration record, which the view reads only after a
// worker's call or under the configuration lock.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CConfigure.h"
#include "InstallEventLog.h"
#include "InstallHandshake.h"
#include "InstallRequest.h"
#include "InstallThreadFunc.h"
#include "InstallWindow.h"
#include "platform/BoundedThread.h"
#include "platform/Event.h"
#include "platform/ThreadSafety.h"

class CSingleUserLog;

// Why an attempt ended without an installed product.
enum class InstallFailure {
  kDownload,      // with the download's result (or UrlEmpty)
  kSetupTimeout,  // the setup program did not finish in time (or never started)
  kSignature,     // the package failed its signature check
};

// What the session tells its view. Calls come from the workers' and the
// engine's threads: a view hands them to its own thread.
class IInstallSessionView {
 public:
  virtual ~IInstallSessionView() = default;
  // The download reached percent of the bar (0 to 85).
  virtual void DownloadProgressed(int percent) = 0;
  virtual void Verifying() = 0;
  virtual void SetupRunning() = 0;
  virtual void Installed() = 0;
  virtual void NotInstaller() = 0;
  // downloadResult: the DownloadResult of a kDownload failure, else 0.
  virtual void Failed(InstallFailure reason, int downloadResult) = 0;
  // The worker asks for a web page (the product's page) to be opened.
  virtual void OpenUrl(const std::string& url) = 0;
  // The worker clicks "start_app": the view starts the product.
  virtual void StartProductRequested() = 0;
  // An unattended run could not start the product itself: the view tells
  // the user and closes.
  virtual void ProductStartFailed() = 0;
  // The worker is done with the window (an unattended run's end).
  virtual void CloseRequested() = 0;
  // Lets a new instance of the program start.
  virtual void ReleaseInstanceLock() = 0;
};

// The banner fetch the session starts with the first attempt and stops when
// it closes (the window's banner thread).
class IBannerJob {
 public:
  virtual ~IBannerJob() = default;
  // False while an earlier run is still going.
  virtual bool Start(int mainPid, int language) = 0;
  virtual void Cancel() = 0;
  virtual void Join() = 0;
};

struct InstallSessionOptions {
  InstallWorkerOptions worker;
  // How long the exit waits for each thread the session started.
  int threadExitLimitMs = 600000;
  // An unattended run: the worker's click starts the product on its thread.
  bool autoRun = false;
};

// The numbers of the embedded items, read once.
struct EmbeddedFacts {
  int downloaderId = 0, siteId = 0, languageId = 0, needStartFlag = 0, chooseLicense = 0, adminFlag = 0, mainPid = 0,
      waitAnimationSeconds = 0;
  std::string productName;
};

class InstallSession : public IInstallObserver {
 public:
  static constexpr int kDownloadBand = 85;

  // log: the telemetry queue of the session, its workers and their downloads.
  InstallSession(IInstallSessionView& view, InstallSessionOptions options, CSingleUserLog& log);
  ~InstallSession() override;  // WaitForThreads
  InstallSession(const InstallSession&) = delete;
  InstallSession& operator=(const InstallSession&) = delete;

  CSingleUserLog& UserLog() const { return log_; }
  // The typed events of the session and its view, on UserLog.
  InstallEventLog& Events() { return events_; }

  // Takes the embedded items (once, before anything starts), makes the
  // record from them and starts the background configuration query.
  void Begin(std::map<std::string, std::string> items);
  const EmbeddedFacts& Facts() const { return facts_; }
  bool ItemText(const std::string& name, std::string& text) const { return items_.GetItemText(name, text); }
  void AttachBanners(std::unique_ptr<IBannerJob> banners) { banners_ = std::move(banners); }
  // Starts the banner fetch for the language; false while one still runs.
  bool StartBanners(int language);

  // Starts one install attempt into installPath in language.
  void StartAttempt(const std::string& installPath, int language);
  // The user asked to try again: this and every later attempt is a retry.
  void BeginRetry() { retry_ = true; }
  bool IsRetry() const { return retry_; }
  // "First" or "Retry": the label of the attempt's events.
  const std::string& AttemptLabel() const;

  // The configuration record. Read it from the view's thread only after a
  // worker's call, or under ConfigLock.
  const CConfigure& Config() const { return handshake_.config; }
  std::mutex& ConfigLock() { return handshake_.configLock; }
  const InstallHandshake& Handshake() const { return handshake_; }
  // Whether the service's record is ready, and its size: a query still
  // running holds the lock, and its record counts as not ready yet.
  struct ConfigGlance {
    bool readyFromService = false;
    std::int64_t size = 0;
  };
  ConfigGlance Glance();
  // The product's process name: the record's when it is free to read, else
  // the embedded one.
  std::string ProcessName();
  // The version the funnel documents name, as of the latest worker call.
  std::string ProductVersion() const;

  // The bar: the view reports each value it shows; the session ends the
  // animation's wait once the view's animation has ended.
  void ProgressShown(int percent) { shownProgress_ = percent; }
  int ShownProgress() const { return shownProgress_; }
  bool SetupHasEnded() const { return setupEnded_; }
  bool VerifyCreepStopped() const { return verifyEnded_; }
  void ProgressAnimationEnded() { EndProgressWait(); }
  bool ProgressHasEnded() const { return progressFinished_.IsSet(); }
  // The package size of the latest attempt, from its first progress report.
  std::int64_t PackageSize() const { return packageSize_; }

  // The folder of the latest attempt (empty before the first).
  std::string InstallPath() const;
  // The product's executable, quoted, inside the install folder; empty when
  // the record is not ready or names no plain file inside it.
  std::string ProductExePath() const { return ProductExeIn(InstallPath(), handshake_.config); }
  static std::string ProductExeIn(const std::string& folder, const CConfigure& config);
  // Whether the product in folder asks for a newer .NET Framework.
  static bool WillShowNetFrameCheck(const std::string& folder);
  // The advice link: the worker's address, or a candidate of the record's
  // kind, with the channel and package of the program's file name.
  std::string AdviceUrl() const;
  std::string AdviceLinkUrl(const std::string& executablePath) const {
    return AdviceLink(AdviceUrl(), handshake_.config, executablePath);
  }
  static std::string AdviceLink(std::string url, const CConfigure& config, const std::string& executablePath);
  // The cached package of the record's version in the download folder.
  std::string CachedPackagePath() const;
  // Deletes it with its task-info and marker files.
  void ClearCachedPackage();

  // The product start: its events, then the waiting window's seconds (0:
  // none). Thread-safe.
  int SendProductStartEvents();
  // Starts the product now; -1 when it could not. Thread-safe.
  int LaunchProduct();
  bool LaunchAttempted() const { return launchAttempted_; }

  // The window closed: downloads stop, the animation's wait ends, nothing
  // new is fetched.
  void Close();
  bool Closed() const { return handshake_.Closed(); }
  // Waits for every thread the session started, each at most
  // threadExitLimitMs (then logs and goes on); the banner job until it ends.
  void WaitForThreads();

  // IInstallObserver: the workers' steps.
  void DownloadProgress(std::int64_t done, std::int64_t total) override;
  void AdviceUrlChosen(const std::string& url) override;
  void DownloadFailed(int result) override;
  void NotInstaller() override;
  void VerifyStarted() override;
  void VerifyEnded() override { verifyEnded_ = true; }
  void SignatureFailed() override;
  void SetupStarting() override { setupEnded_ = false; }
  void SetupStarted() override;
  void SetupEnded(bool finished) override;
  void SetupTimedOut() override;
  int InstallProgressValue() const override { return shownProgress_; }
  void WaitForProgressEnd() override { progressFinished_.Wait(); }
  void Installed() override;
  void WriteProductLanguage() override;
  void OpenUrl(const std::string& url) override { view_.OpenUrl(url); }
  void ClickStartApp() override;
  void CloseWindow() override { view_.CloseRequested(); }
  void ReleaseInstanceLock() override { view_.ReleaseInstanceLock(); }

 private:
  class ItemSnapshot : public IConfigItemSource {
   public:
    bool GetItemText(const std::string& name, std::string& text) const override;
    std::map<std::string, std::string> items;
  };

  // The one place the animation's end is signalled.
  void EndProgressWait() { progressFinished_.Set(); }
  void RefreshProductVersion();

  IInstallSessionView& view_;
  const InstallSessionOptions options_;
  CSingleUserLog& log_;
  InstallEventLog events_{log_};
  ItemSnapshot items_;
  EmbeddedFacts facts_;
  std::string downloadFolder_;
  InstallHandshake handshake_;
  platform::Event progressFinished_{true, false};
  std::atomic<int> shownProgress_{0};
  std::atomic<bool> setupEnded_{false}, verifyEnded_{false}, launchAttempted_{false};
  std::atomic<int> waitAnimationSeconds_{0}, attemptLanguage_{0};
  std::atomic<std::int64_t> packageSize_{0};
  bool retry_ = false;  // the view's thread only
  mutable platform::Mutex mutex_;
  std::string adviceUrl_ QM_GUARDED_BY(mutex_);
  std::string productVersion_ QM_GUARDED_BY(mutex_);
  InstallRequest request_ QM_GUARDED_BY(mutex_);
  std::unique_ptr<IBannerJob> banners_;
  platform::BoundedThread configThread_;
  std::vector<platform::BoundedThread> workers_;
};
