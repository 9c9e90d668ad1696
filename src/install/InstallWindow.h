#pragma once
// What the install worker tells the one who started it (the install session,
// or a tool's or a test's stand-in): typed calls, one per step of the
// install. What the worker is asked to do comes in an InstallRequest; what
// it shares with its starter lives in an InstallHandshake.
#include <cstdint>
#include <string>

// Every call comes from the worker's thread, except DownloadProgress, which
// the engine's download threads make too.
class IInstallObserver {
 public:
  virtual ~IInstallObserver() = default;

  // The download: bytes so far of total (total 0 while unknown).
  virtual void DownloadProgress(std::int64_t done, std::int64_t total) = 0;
  // The address the worker downloads from (empty when it has none yet).
  virtual void AdviceUrlChosen(const std::string& url) = 0;
  // The download failed: a DownloadResult, or UrlEmpty without an address.
  virtual void DownloadFailed(int result) = 0;
  // Downloaded, but the package is no installer: it is only kept.
  virtual void NotInstaller() = 0;

  // Verification begins; it ended (whatever its verdict); the package
  // failed its signature check and the install ends.
  virtual void VerifyStarted() = 0;
  virtual void VerifyEnded() = 0;
  virtual void SignatureFailed() = 0;

  // The setup program: about to be launched; running; ended (finished in
  // time, or not); it did not finish in time and the install ends.
  virtual void SetupStarting() = 0;
  virtual void SetupStarted() = 0;
  virtual void SetupEnded(bool finished) = 0;
  virtual void SetupTimedOut() = 0;
  // The value the progress bar shows, 0 to 100 (the worker logs it).
  virtual int InstallProgressValue() const = 0;
  // Returns when the progress animation has ended (or the window closed).
  virtual void WaitForProgressEnd() = 0;
  // Installed, and the progress animation has ended.
  virtual void Installed() = 0;

  // Remembers the chosen language for the product.
  virtual void WriteProductLanguage() = 0;
  virtual void OpenUrl(const std::string& url) = 0;
  // The worker's click on "start_app" after a finished installation: the
  // window's thread starts the product (behind the waiting window when it
  // has one); an unattended run starts it directly on the caller's thread.
  virtual void ClickStartApp() = 0;
  virtual void CloseWindow() = 0;
  // Lets a new instance start (unattended runs, before the window closes).
  virtual void ReleaseInstanceLock() = 0;
};
