/*
 * Carries one installation through on the calling thread, from configuration to the product's
 * start. InstallRun holds the state, and Run calls its steps in a fixed order because each leaves
 * members that later ones read: ChooseUrl sets the address and package path, the download rounds
 * fill that path, Verify makes the private copy, and RunSetup launches that copy. A closed window
 * is noticed by polling between steps, and it also cancels a running download through the timings.
 * Progress arrives on the engine's threads, so what the callback writes here is atomic.
 */
#include "InstallThreadFunc.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "CLibcurlTool.h"
#include "CdnFailureCounter.h"
#include "ConfigurationService.h"
#include "DownLoadImpl.h"
#include "DownloadEventLog.h"
#include "FlowErrors.h"
#include "FuntionImpl.h"
#include "InstallEventLog.h"
#include "InstallerRun.h"
#include "Logger.h"
#include "SingleUserLog.h"
#include "TestSettings.h"
#include "UrlRules.h"
#include "platform/Paths.h"
#include "platform/CloexecStreams.h"

namespace {

// ChooseUrl treats anything shorter, the empty string included, as having no address.
constexpr std::size_t kMinUrlLength = 5;

// The error_code overload does not throw, and ec is dropped: a missing file and one that cannot be
// deleted both pass silently, so callers must not assume the path is free afterwards.
void RemoveIfPresent(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

// One installation's state: the steps below share it in order.
class InstallRun {
 public:
  // References are kept, so all four arguments must outlive the run. userLog is dereferenced here,
  // which is why InstallThreadFunc tests it first. events_ is built from log_, so log_ has to stay
  // declared before it.
  InstallRun(const InstallRequest& request, InstallHandshake& shared, IInstallObserver& window,
             const InstallWorkerOptions& options)
      : request_(request),
        shared_(shared),
        w_(window),
        config_(shared.config),
        options_(options),
        log_(*request.userLog),
        events_(log_),
        attempt_(request.retry ? "Retry" : "First") {}

  int Run();

 private:
  bool ChooseUrl();
  std::string LegacyFallback(std::string url);
  void PrepareFiles();
  int DownloadRounds();
  void ReportRoundFailure(int result);
  void ReportStatistics();
  bool Verify();
  bool RunSetup();
  void Finish();
  void ForceExitForAutoRun();
  void SendExceptionReport(ExceptionKind kind);

  bool WindowClosed() const { return shared_.Closed(); }
  CSingleUserLog& Log() const { return log_; }
  const IConfigItemSource& Items() const { return *request_.items; }

  const InstallRequest& request_;
  InstallHandshake& shared_;
  IInstallObserver& w_;
  CConfigure& config_;
  const InstallWorkerOptions& options_;
  CSingleUserLog& log_;
  InstallEventLog events_;
  const std::string attempt_;
  // Tick marks in milliseconds: t0_ at construction, t1_ once the address is settled, t2_ when the
  // download statistics are written.
  std::int64_t t0_ = TickCountMs(), t1_ = 0, t2_ = 0;
  std::string url_, packagePath_, addressLabel_;
  // The package's size, from the first progress report that has one.
  std::atomic<std::int64_t> packageSize_{0};
  // A member, not a local of Verify: RunSetup still needs its path after Verify has returned. Its
  // folder is removed when the run is destroyed.
  PrivatePackageCopy copy_;
};

int InstallRun::Run() {
  MakeConfigurationReady(config_, shared_.configLock, shared_.asyncQueryAbandoned, Items(), log_);
  events_.ConfigurationReady(config_.source == CConfigure::kFromFile);
  if (!ChooseUrl()) return -1;
  PrepareFiles();
  const int result = DownloadRounds();
  // Tested before the result, so a close ends the run even after a completed download, and the
  // observer gets no failure call for it.
  if (WindowClosed()) {
    QMLOG(" Window closed, installation abandoned");
    return -1;
  }
  // Comes before the result is judged, so failed downloads leave their figures too.
  ReportStatistics();
  if (result != Completed) {
    events_.DownloadFailed(result);
    w_.DownloadFailed(result);
    return -1;
  }
  events_.DownloadSucceeded(addressLabel_);
  // Decided by the configured Extra_download_url, not by the address actually used. This path
  // skips verification and Finish, so the downloaded package stays on disk.
  if (!IsExeUrl(config_.Extra_download_url)) {
    w_.NotInstaller();
    QMLOG("APP DownloaderSucceed");
    return 1;
  }
  if (!Verify()) return -1;
  // A close means stop: nothing new starts once the window has gone.
  if (WindowClosed()) {
    QMLOG(" Window closed after verification, setup not started");
    return -1;
  }
  if (!RunSetup()) return -1;
  Finish();
  return 0;
}

bool InstallRun::ChooseUrl() {
  QMLOG(" isForbidCDN: " << (isForbidCDN(config_.Software_name) ? 1 : 0));
  // An empty result does not end the step here: LegacyFallback hands it back unchanged and the
  // length test below catches it.
  url_ = FirstServiceUrl(config_.candidateUrls);
  if (url_.empty()) QMLOG(" checkRemotePath fail: " << -1);
  else QMLOG(" UrlUsed: " << url_);
  url_ = LegacyFallback(url_);
  w_.AdviceUrlChosen(url_);
  std::string itemUrl;
  Items().GetItemText("Extra_download_url", itemUrl);
  // The name comes from the Extra_download_url item and the version, not from url_, so a fallback
  // to another address still downloads to the same path.
  const std::string fileName = InstallerFileNameFor(itemUrl, config_.Software_version);
  if (url_.size() < kMinUrlLength || fileName.empty()) {
    QMLOG("url is empty");
    config_.status = CConfigure::kNotReady;
    events_.FlowError("DL023");
    w_.DownloadFailed(UrlEmpty);
    return false;
  }
  // Download time counts from here. The span logged next starts at construction, so it includes
  // the wait for the configuration.
  t1_ = TickCountMs();
  QMLOG(" Speed-Test Totally Take " << (t1_ - t0_) << " ms");
  GetIEProxyConfig();
  packagePath_ = Log().Paths().workDir + "/" + fileName;
  return true;
}

// Legacy systems get a package the server may no longer have: fall back to a
// service URL of the configuration labels when it answers 404.
std::string InstallRun::LegacyFallback(std::string url) {
  float version = options_.osVersion;
  if (version < 0) GetOSName(version);
  if (version >= 10.0f || url.find("_vtwin.exe") == std::string::npos) return url;
  char header[CLibcurlTool::kHeaderBufferSize] = {};
  long status = 0;
  CLibcurlTool tool(options_.timings);
  const CURLcode code = tool.httpGet(url, header, status);
  QMLOG(" Curl check win78 link, http code is " << status << ", curl code is " << code);
  // Only a 404 moves to another address. A failed request is logged through its curl code but does
  // not decide anything.
  if (status != 404) return url;
  for (const char* label : {"Download_url", "Extra_download_url"}) {
    std::string candidate;
    Items().GetItemText(label, candidate);
    if (!candidate.empty() && !IsCdnUrl(candidate)) {
      QMLOG(" UrlUsed change to: " << candidate);
      return candidate;
    }
  }
  // Neither label gave a non-empty, non-CDN address, so the original one is kept despite its 404.
  return url;
}

void InstallRun::PrepareFiles() {
  ApplyVerifiedMarker(packagePath_, config_);
  // Verify skips the digests for this source, so a package left by an earlier run is dropped even
  // if its marker matched.
  if (config_.source == CConfigure::kFromFile) {
    QMLOG(" Configure Load From File, clearAppData Before Download! ");
    ClearAPPData(packagePath_);
  }
  // The label only names the address in the event log, where a round adds its number, as in
  // "Download_url-3". The download itself uses url_.
  addressLabel_ = GetDownloadAddressType(url_) == 12 ? "Extra_download_url" : "Download_url";
  events_.DownloadBegins(attempt_);
}

// When the package last grew, across rounds: a report above the round's
// earlier ones or above every earlier report (a round's first report is only
// what it resumed from). Reports come from the engine's threads.
class GrowthClock {
 public:
  // Resets only the round's own maximum. ever_ and last_ carry over, so idle time keeps adding up
  // across failed rounds.
  void NewRound() { round_.store(-1); }
  void Saw(std::int64_t done) {
    const std::int64_t roundBefore = Raise(round_, done);
    const std::int64_t everBefore = Raise(ever_, done);
    // Say round 1 reached 500. If round 2 resumes, its first report of 500 is no growth, but 520
    // is. If it starts over, 0 is no growth, but a following 100 is, being above the round's own
    // 0.
    if ((roundBefore >= 0 && done > roundBefore) || done > everBefore) last_.store(TickCountMs());
  }
  std::int64_t IdleMs() const { return TickCountMs() - last_.load(); }

 private:
  // Raises value to at least done; the value before.
  static std::int64_t Raise(std::atomic<std::int64_t>& value, std::int64_t done) {
    // A failed exchange reloads seen, so the loop also ends when another thread has stored a value
    // at least as high. The maximum therefore never falls within a round.
    std::int64_t seen = value.load();
    while (done > seen && !value.compare_exchange_weak(seen, done)) {
    }
    return seen;
  }
  // -1 means no report yet, which keeps a real report of 0 bytes distinct.
  std::atomic<std::int64_t> round_{-1}, ever_{-1};
  // Starts at creation, so a download that never reports anything also becomes idle.
  std::atomic<std::int64_t> last_{TickCountMs()};
};

int InstallRun::DownloadRounds() {
  int result = 0;
  // A file that changes again right after a restart (or a server that keeps
  // answering for another file) is not worth the remaining rounds.
  constexpr int kChangedRoundsLimit = 2;
  int changedRounds = 0;
  auto growth = std::make_shared<GrowthClock>();
  for (int round = 1; round <= options_.rounds && !WindowClosed(); ++round) {
    char label[256];
    std::snprintf(label, sizeof label, "%s-%d", addressLabel_.c_str(), round);
    events_.RoundBegins(label);
    QMLOG(" Tasks info, round begin, current = " << round << ", total = " << options_.rounds);
    std::string cdnReport;
    DownloadTimings timings = options_.timings;
    // A cancel signal supplied in the options takes precedence. Otherwise closing the window
    // interrupts the round in progress, not just the next one.
    if (!timings.cancel) timings.cancel = shared_.CloseSignal();
    DownloadEventLog engineEvents(log_);
    CDownLoadImpl impl(timings, engineEvents);
    growth->NewRound();
    impl.SetProgressCallback([this, growth](std::int64_t done, std::int64_t total) {
      growth->Saw(done);
      std::int64_t unknown = 0;
      // The exchange succeeds only while the size is still 0, so the first known total stays and
      // later reports cannot change it.
      if (total > 0) packageSize_.compare_exchange_strong(unknown, total);
      w_.DownloadProgress(done, total);
    });
    result = impl.SuperDownloadFile(url_, packagePath_, cdnReport, true);
    QMLOG(" Tasks info, round end, current = " << round << ", total = " << options_.rounds << ", result = " << result);
    if (!cdnReport.empty()) events_.CdnReport(cdnReport);
    if (result != Completed && WindowClosed()) break;  // stopped by the close, not a failure to report
    if (result == Completed) {
      if (round > 1) QMLOG("Success，The Retry Frequency is: " << round - 1);
      break;
    }
    ReportRoundFailure(result);
    // Counts consecutive rounds only: changed, other failure, changed gives 1, 0, 1 and goes on,
    // while two changed rounds in a row reach the limit.
    changedRounds = result == RemoteChanged ? changedRounds + 1 : 0;
    if (changedRounds >= kChangedRoundsLimit) {
      QMLOG(" [Error]: "
            << "remote file changed in " << changedRounds << " rounds in a row, giving up");
      break;
    }
    // Looked at only after a failed round. Many short rounds without growth add up to the stall
    // limit just as one long round does.
    if (const std::int64_t idle = growth->IdleMs(); idle >= options_.timings.installStallMs) {
      QMLOG(" [Error]: "
            << "no download progress for " << idle << " ms over " << round << " rounds, giving up");
      break;
    }
    QMLOG(" The Retry Frequency is: " << (round == options_.rounds ? options_.rounds - 1 : round - 1));
  }
  return result;
}

void InstallRun::ReportRoundFailure(int result) {
  // Each failed round that was not stopped by a close logs its flow error; only a redirect failure
  // also posts a report.
  events_.FlowError(FlowErrorOfRound(result));
  if (result == TooManyRedirects) SendExceptionReport(ExceptionKind::TooManyRedirects);
}

void InstallRun::SendExceptionReport(ExceptionKind kind) {
  const int downloaderId = kind == ExceptionKind::TooManyRedirects ? config_.Downloader_id : request_.downloaderId;
  const std::string body = ExceptionReportBody(kind, downloaderId, config_.source, config_.getQueryUrl(), url_);
  std::string response;
  // The outcome is only logged, so a report that cannot be delivered does not affect the
  // installation.
  const int code = PostExceptionReport(body, IsTestEnv(), response);
  QMLOG(ExceptionReportLogText(kind, response, code));
}

void InstallRun::ReportStatistics() {
  // Whole seconds, rounded down: 52428800 bytes in 4200 ms count as 50 MB in 4 s, giving
  // "12.50MB/s". The size is the package's total, not the bytes fetched, and stays 0 if no total
  // was ever reported.
  const std::int64_t seconds = (TickCountMs() - t1_) / 1000;
  // A download under a second counts as one second, not as an infinite speed.
  const float speed =
      static_cast<float>(packageSize_.load()) / static_cast<float>(std::max<std::int64_t>(seconds, 1)) / 1048576.0f;
  char text[64];
  std::snprintf(text, sizeof text, "%.2fMB/s", speed);
  t2_ = TickCountMs();
  events_.DownloadEnds(seconds, text, (t2_ - t1_) / 1000);
  QMLOG(" DownloadTime total use " << (t2_ - t1_) / 1000);
}

bool InstallRun::Verify() {
  const std::int64_t t3 = TickCountMs();
  w_.VerifyStarted();
  events_.VerifyBegins();
  // A configuration loaded from file passes without checkMD5 being called. A digest failure does
  // not return early, because the verdict weighs both checks together.
  const bool md5Valid = config_.source == CConfigure::kFromFile ||
                        CDownLoadImpl::checkMD5(packagePath_, config_.Md5, config_.Md5_extra, config_.Software_version);
  QMLOG(" after md5 ");
  // The setup program that runs is this private copy, the one checked here.
  const bool signatureValid =
      copy_.Make(packagePath_) && FuntionImpl::VerifyEmbeddedSignature(copy_.fd(), packagePath_);
  events_.VerifyEnds((TickCountMs() - t3) / 1000);
  // If the private copy cannot be made, the signature check is not run and counts as failed.
  const VerificationVerdict verdict = JudgeVerification(md5Valid, signatureValid);
  // Reporting and ending are separate decisions: a verdict can carry a flow error and still let
  // the installation continue.
  if (!verdict.flowError.empty()) {
    events_.FlowError(verdict.flowError);
    SendExceptionReport(verdict.report);
  }
  w_.VerifyEnded();
  if (verdict.installationEnds) {
    w_.SignatureFailed();
    return false;
  }
  events_.Verified(attempt_);
  return true;
}

bool InstallRun::RunSetup() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the caller's own buffer, whereas localtime would share static storage with
  // other threads.
  localtime_r(&now, &local);
  // The tracking value is the program's file name if it contains "_": "/opt/app_x1" gives
  // "app_x1", while "/opt/app" gives an empty value that is passed on as "null".
  const SetupCommand command = BuildSetupCommand(
      request_.installPath, request_.installerLanguageCode, Log().Paths().logDir,
      InstallerLogFileName(config_.Software_name, local), TrackingValueFor(platform::ExecutablePath()));
  QMLOG(" [Download File Path]: " << packagePath_);
  QMLOG(" [Start Install CmdLine]: " << command.commandLine);
  const std::int64_t t4 = TickCountMs();
  events_.SetupBegins(attempt_);
  w_.SetupStarting();
  // Blocks this thread until the program ends or time is up. The allowance is InstallTimeout + 2
  // units: 300 with a unit of 1000 ms allows 302 seconds.
  const SetupRunResult run = RunSetupProgram(
      copy_.path(), command, static_cast<unsigned>(config_.InstallTimeout), [this] { w_.SetupStarted(); },
      options_.setupWaitUnit);
  if (run.outcome != SetupWait::kFinished) {
    // A setup program that cannot start fails like one that never ends.
    if (run.outcome == SetupWait::kNotStarted) QMLOG(" Setup program could not be started: " << copy_.path());
    w_.SetupEnded(false);
    events_.FlowError("DL016");
    events_.SetupFailed();
    QMLOG(" Cmd nWaitSeconds timed out: " << config_.InstallTimeout);
    w_.SetupTimedOut();
    return false;
  }
  events_.SetupEnds((TickCountMs() - t4) / 1000);
  QMLOG(" install Finished, nWaitSeconds: " << run.waits);
  // From 99 on the bar's animation has nothing left to show: this ends it.
  w_.SetupEnded(true);
  QMLOG(" install Finished, progress: " << w_.InstallProgressValue());
  events_.InstallEnds(attempt_, (TickCountMs() - t4) / 1000, config_.Software_version);
  return true;
}

void InstallRun::Finish() {
  // A setup program already running when the window closed is left to
  // finish (stopping it halfway could break the product), but nothing is
  // opened or started for a user who has gone.
  if (WindowClosed()) {
    QMLOG(" Window closed during setup, product not started");
    ClearAPPData(packagePath_);
    return;
  }
  std::string productUrl;
  // Needs both a found item and a non-empty text; otherwise no page is opened and the hand-over
  // continues.
  if (Items().GetItemText(request_.productUrlLabel, productUrl) && !productUrl.empty()) {
    QMLOG(" Open Url: " << productUrl);
    w_.OpenUrl(productUrl);
  }
  w_.WriteProductLanguage();
  // Must precede Installed, which promises that the animation is over.
  w_.WaitForProgressEnd();
  w_.Installed();
  // Integer division by 600 gives hundredths of a minute: 90000 ms become 150, then 1.50, logged
  // as "1.5". Counting from t2_ leaves the download out.
  const double minutes = static_cast<double>((TickCountMs() - t2_) / 600) / 100.0;
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", minutes);
  QMLOG(" Install Totally Take " << text << " minutes And Send To Server");
  // The setup program ran from the private copy, so the downloaded files are no longer needed.
  ClearAPPData(packagePath_);
  // The window starts the product (behind its waiting window); only an
  // unattended run starts it directly, before its window closes.
  if (request_.needStartFlag == 1 && !WindowClosed()) w_.ClickStartApp();
  if (IsAutoRun()) ForceExitForAutoRun();
}

// Unattended runs leave nothing behind and close the window. They do not start
// the program again: a new run would only install the product once more.
void InstallRun::ForceExitForAutoRun() {
  std::this_thread::sleep_for(std::chrono::milliseconds(options_.autoRunExitPauseMs));
  QMLOG(" Force Exit 1");
  // Finish has normally cleared these three files already; removing a missing one does nothing.
  RemoveIfPresent(packagePath_);
  QMLOG(" Force Exit 2");
  RemoveIfPresent(packagePath_ + ".xml");
  QMLOG(" Force Exit 3");
  RemoveIfPresent(packagePath_ + ".db");
  QMLOG(" Force Exit 4");
  // The lock is released while the window still exists, so a new instance need not wait for the
  // closing.
  w_.ReleaseInstanceLock();
  QMLOG(" Force Exit 5");
  QMLOG(" Force Exit 6");
  w_.CloseWindow();
  QMLOG(" Force Exit 8");
}

}  // namespace

// The companion files are found by appending to the path, so pass exactly the path used for the
// download.
void ClearAPPData(const std::string& packagePath) {
  RemoveIfPresent(packagePath);
  RemoveIfPresent(packagePath + ".xml");
  RemoveIfPresent(packagePath + ".db");
}

void ApplyVerifiedMarker(const std::string& packagePath, const CConfigure& config) {
  const std::string markerPath = packagePath + ".db";
  std::string line;
  {
    // The inner scope closes the marker before it is deleted below.
    platform::InputFile marker(markerPath);
    if (!marker.is_open()) return;
    std::getline(marker.stream(), line);
  }
  // Bounds what is compared: a longer line loses its tail, and a digest cut short no longer
  // matches.
  line = line.substr(0, 259);
  std::string text, digest;
  // Splits at the first "###": "1.2.3###abc" gives version "1.2.3" and digest "abc". Without the
  // separator both stay empty.
  if (const auto split = line.find("###"); split != std::string::npos) {
    text = line.substr(0, split);
    digest = line.substr(split + 3);
  }
  const bool matches = text == config.Software_version && (digest == config.Md5 || digest == config.Md5_extra);
  if (!matches) {
    RemoveIfPresent(packagePath);
    RemoveIfPresent(packagePath + ".xml");
  }
  // Removed on a match too, so one marker vouches for the package only once.
  RemoveIfPresent(markerPath);
}

int InstallThreadFunc(const InstallRequest& request, InstallHandshake& shared, IInstallObserver& window,
                      const InstallWorkerOptions& options) {
  // Has to come before InstallRun is built, since its constructor and Items() dereference these
  // pointers. The observer hears nothing of a refusal; only the return value tells.
  if (request.userLog == nullptr || request.items == nullptr) {
    QMLOG(" Install request without its telemetry queue or items: refused");
    return -1;
  }
  InstallRun run(request, shared, window, options);
  return run.Run();
}
