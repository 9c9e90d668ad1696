#pragma once
// A window stand-in for the install worker: records what the worker tells the
// window as message ids, owns the handshake it lends the worker, and fills the
// request from its public fields when Run starts the worker on the caller's
// thread. Its progress bar already shows 100, so the worker never waits for
// an animation to end.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "EmbeddedConfig.h"
#include "InstallThreadFunc.h"

// The recorded steps, one id per typed call (numbered as the window numbers
// the messages it posts to itself for them).
enum RecordedStep : int {
  kMsgDownloadFailed = 2944,
  kMsgNotInstaller = 2945,
  kMsgVerifyStart = 2946,
  kMsgInstallStarted = 2947,
  kMsgInstallTimeout = 2948,
  kMsgInstalled = 2949,
  kMsgSignatureFailed = 2950,
};

class RecordingInstallWindow : public IInstallObserver {
 public:
  explicit RecordingInstallWindow(const std::string& embeddedXml);
  // The window of a product whose configuration came from the service: its
  // package (version 1.0.0.0 of "Vantor Mark Eraser") is at url with md5.
  static std::unique_ptr<RecordingInstallWindow> ServedProduct(const std::string& url, const std::string& md5);

  // Runs the install worker for this window.
  int Run(const InstallWorkerOptions& options = {});

  void DownloadProgress(std::int64_t done, std::int64_t total) override;
  void AdviceUrlChosen(const std::string& url) override;
  void DownloadFailed(int result) override { Record(kMsgDownloadFailed, result); }
  void NotInstaller() override { Record(kMsgNotInstaller); }
  void VerifyStarted() override;
  void VerifyEnded() override { stopProgressCreep = 1; }
  void SignatureFailed() override { Record(kMsgSignatureFailed); }
  void SetupStarting() override { installFinished = false; }
  void SetupStarted() override { Record(kMsgInstallStarted); }
  void SetupEnded(bool) override { installFinished = true; }
  void SetupTimedOut() override { Record(kMsgInstallTimeout); }
  int InstallProgressValue() const override { return 100; }
  void WaitForProgressEnd() override {}
  void Installed() override { Record(kMsgInstalled); }
  void WriteProductLanguage() override { ++languageWrites; }
  void OpenUrl(const std::string& url) override;
  void ClickStartApp() override { ++startClicks; }
  void CloseWindow() override { ++closes; }
  void ReleaseInstanceLock() override {}

  std::string AdviceUrl() const;
  std::vector<std::pair<int, std::intptr_t>> Messages() const;
  std::vector<int> MessageIds() const;

  InstallHandshake shared;
  CConfigure& config;
  std::atomic<int> stopProgressCreep{-1};
  std::atomic<bool> installFinished{false};
  std::string installPath;
  int needStart = 0;
  std::atomic<int> languageWrites{0}, startClicks{0}, closes{0};
  // The window closes as the worker reports this step (0: never).
  int closeAtMessage = 0;
  // The window closes at the first downloaded bytes (the download's own stop).
  bool closeOnProgress = false;
  std::vector<std::string> openedUrls;
  // The telemetry queue lent to the worker (null: the process's).
  CSingleUserLog* userLog = nullptr;

 private:
  void Record(int id, std::intptr_t value = 0);

  EmbeddedConfigItems items_;
  mutable std::mutex mutex_;
  std::vector<std::pair<int, std::intptr_t>> messages_;
  std::string adviceUrl_;
};
