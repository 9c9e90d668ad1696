/*
 * Carries one window's install from the embedded items to the start of the product. Begin builds
 * the configuration record and starts the background query; StartAttempt then launches a worker,
 * which reports back through the observer methods, and these update the session's state and tell
 * the view. Begin must come first, since attempts use its facts and items. Close signals the end
 * without waiting; WaitForThreads, which the destructor also runs, does the waiting.
 */
#include "InstallSession.h"

#include <filesystem>

#include "ConfigurationService.h"
#include "FuntionImpl.h"
#include "Language.h"
#include "LanguageTables.h"
#include "Logger.h"
#include "PreInstallRules.h"
#include "ProductStart.h"
#include "SingleUserLog.h"
#include "UrlRules.h"
#include "platform/SafeNames.h"

namespace {

// A missing item reads as 0, so callers can't tell it from an item that says 0.
int ItemInt(const std::map<std::string, std::string>& items, const char* name) {
  const auto it = items.find(name);
  return it == items.end() ? 0 : static_cast<int>(DecimalValue(it->second));
}

EmbeddedFacts ReadFacts(const std::map<std::string, std::string>& items) {
  EmbeddedFacts facts;
  facts.downloaderId = ItemInt(items, "Downloader_id");
  facts.siteId = ItemInt(items, "Site_id");
  facts.languageId = ItemInt(items, "Language_id");
  facts.waitAnimationSeconds = ItemInt(items, "Gif_duration");
  facts.needStartFlag = ItemInt(items, "NeedStart_flag");
  facts.chooseLicense = ItemInt(items, "ChooseLicense");
  facts.adminFlag = ItemInt(items, "admin_flag");
  facts.mainPid = ItemInt(items, "MainPid");
  if (const auto it = items.find("Software_name"); it != items.end()) facts.productName = it->second;
  return facts;
}

// Once a first character is found a last one exists too, so the second search can't fail. Example:
// "  /opt/app " has first 2 and last 9, giving 9 - 2 + 1 = 8 characters, "/opt/app".
std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// text is left as it was when the name is missing, so a caller's preset value survives.
bool InstallSession::ItemSnapshot::GetItemText(const std::string& name, std::string& text) const {
  const auto it = items.find(name);
  if (it == items.end()) return false;
  text = it->second;
  return true;
}

InstallSession::InstallSession(IInstallSessionView& view, InstallSessionOptions options, CSingleUserLog& log)
    : view_(view), options_(std::move(options)), log_(log) {}

InstallSession::~InstallSession() { WaitForThreads(); }

void InstallSession::Begin(std::map<std::string, std::string> items) {
  items_.items = std::move(items);
  facts_ = ReadFacts(items_.items);
  waitAnimationSeconds_ = facts_.waitAnimationSeconds;
  downloadFolder_ = log_.Paths().workDir;
  CConfigure& config = handshake_.config;
  // The record is written without configLock because the query thread does not exist yet; that
  // thread must therefore start last.
  config = CConfigure(facts_.downloaderId, facts_.languageId, facts_.siteId);
  config.loadFromLayout(items_, false);
  {
    platform::MutexLock lock(mutex_);
    productVersion_ = config.Software_version;
  }
  configThread_ = platform::BoundedThread(
      [this] { AsyncGetCbsInfo(handshake_.config, handshake_.configLock, handshake_.asyncQueryAbandoned, log_); });
}

// Also false when no banner job is attached or the session is closed.
bool InstallSession::StartBanners(int language) {
  return banners_ != nullptr && !Closed() && banners_->Start(facts_.mainPid, language);
}

const std::string& InstallSession::AttemptLabel() const {
  static const std::string retry = "Retry", first = "First";
  return IsRetry() ? retry : first;
}

// The state of the previous attempt is cleared before the worker starts, so that nothing the new
// worker reports is wiped. Setting packageSize_ to 0 lets DownloadProgress record a size again.
void InstallSession::StartAttempt(const std::string& installPath, int language) {
  setupEnded_ = false;
  verifyEnded_ = false;
  progressFinished_.Reset();
  packageSize_ = 0;
  attemptLanguage_ = language;
  InstallRequest request;
  request.retry = IsRetry();
  request.downloaderId = facts_.downloaderId;
  request.needStartFlag = facts_.needStartFlag;
  request.installPath = installPath;
  request.installerLanguageCode = InstallerLanguageCode(language, facts_.downloaderId);
  request.productUrlLabel = ProductPageKey(language);
  request.items = &items_;
  request.userLog = &log_;
  {
    platform::MutexLock lock(mutex_);
    request_ = request;
  }
  // The worker gets its own copy: a retry's next request never changes the
  // one an earlier worker still winding down reads.
  workers_.emplace_back([this, request] { InstallThreadFunc(request, handshake_, *this, options_.worker); });
}

InstallSession::ConfigGlance InstallSession::Glance() {
  // Trying the lock keeps the window's thread from waiting behind a query on the network. A record
  // that came from the embedded file is not readyFromService, yet its size is still returned.
  std::unique_lock<std::mutex> lock(handshake_.configLock, std::try_to_lock);
  if (!lock.owns_lock()) return {};
  const CConfigure& config = handshake_.config;
  return {config.status == CConfigure::kReady && config.source == CConfigure::kFromService, config.Filesize};
}

std::string InstallSession::ProcessName() {
  std::string name;
  items_.GetItemText("Process_name", name);
  std::unique_lock<std::mutex> lock(handshake_.configLock, std::try_to_lock);
  if (lock.owns_lock() && !handshake_.config.Process_name.empty()) name = handshake_.config.Process_name;
  return name;
}

// The funnel documents name the version of the record, which the service's
// reply may have changed; a query still under way holds the lock.
void InstallSession::RefreshProductVersion() {
  // When the lock is taken, the last known version stays. configLock comes before mutex_ here;
  // taking them the other way round elsewhere could deadlock.
  std::unique_lock<std::mutex> exchange(handshake_.configLock, std::try_to_lock);
  if (!exchange.owns_lock()) return;
  platform::MutexLock lock(mutex_);
  productVersion_ = handshake_.config.Software_version;
}

std::string InstallSession::ProductVersion() const {
  platform::MutexLock lock(mutex_);
  return productVersion_;
}

std::string InstallSession::InstallPath() const {
  platform::MutexLock lock(mutex_);
  return request_.installPath;
}

std::string InstallSession::ProductExeIn(const std::string& installPath, const CConfigure& config) {
  if (config.status != CConfigure::kReady) return {};
  const std::string folder = Trimmed(installPath);
  // The name comes from the configuration reply: only a bare file name, and
  // only something that really lies inside the install folder, is started.
  if (!platform::IsPlainFileName(config.Process_name)) return {};
  std::string path = folder + "/" + config.Process_name;
  std::error_code ec;
  // With the error code an unreadable path counts as absent instead of throwing, and the
  // subfolders are searched.
  if (!std::filesystem::exists(path, ec)) {
    const std::string found = FindFileInSubfolders(folder + "/", config.Process_name);
    if (!found.empty()) path = found;
  }
  // Tested last, on the final path, so a file found in a subfolder must pass as well. If nothing
  // was found, the direct path is tested.
  if (!platform::RealPathInside(path, folder)) return {};
  return "\"" + path + "\"";
}

// No .NET Framework is ever installed on Linux: the installed version reads
// as 0.0.0.0, so any stated requirement asks for a newer one.
bool InstallSession::WillShowNetFrameCheck(const std::string& folder) {
  const std::string need = ReadNetFrameRequirement(folder);
  if (need.empty()) return false;
  const std::string local;
  QMLOG(" LocalNetFrame: " << local << ", NeedNetFrame: " << need);
  return NeedsNewerNetFrame(local, need);
}

std::string InstallSession::AdviceUrl() const {
  platform::MutexLock lock(mutex_);
  return adviceUrl_;
}

// A url passed in is kept. Otherwise types 1 and 3 take the first candidate that is not a CDN
// address and type 2 the first that is; any other type finds none and the link stays empty.
std::string InstallSession::AdviceLink(std::string url, const CConfigure& config, const std::string& executablePath) {
  if (url.empty()) {
    const int type = config.Downloader_type;
    for (const std::string& candidate : config.candidateUrls) {
      if (((type == 1 || type == 3) && !IsCdnUrl(candidate)) || (type == 2 && IsCdnUrl(candidate))) {
        url = candidate;
        break;
      }
    }
  }
  if (url.empty()) return url;
  // Without a slash rfind gives npos, and npos + 1 is 0, so the whole text is the file name.
  const std::string fileName = executablePath.substr(executablePath.rfind('/') + 1);
  const auto underscore = fileName.rfind('_'), dot = fileName.rfind('.');
  if (underscore != std::string::npos) {
    // The channel lies between the last underscore and the last dot: "setup_abc.exe" has them at 5
    // and 9, so 3 characters, "abc", are taken. A dot before the underscore is ignored and the
    // channel runs to the end.
    const std::string channel = fileName.substr(
        underscore + 1, dot == std::string::npos || dot < underscore ? std::string::npos : dot - underscore - 1);
    url += "?rnclid=" + channel + "&package=" + fileName;
  }
  return url;
}

// The record is read without configLock, so the rule given for Config() binds callers here too.
// The path follows Software_version: a reply that changes the version changes the file meant.
std::string InstallSession::CachedPackagePath() const {
  std::string extraUrl;
  items_.GetItemText("Extra_download_url", extraUrl);
  return downloadFolder_ + "/" + InstallerFileNameFor(extraUrl, handshake_.config.Software_version);
}

void InstallSession::ClearCachedPackage() {
  const std::string path = CachedPackagePath();
  std::error_code error;
  // A file that does not exist is no error: remove returns false and the log shows 0, 0. The
  // companion data is cleared either way.
  const bool removed = std::filesystem::remove(path, error);
  ClearAPPData(path);
  QMLOG(" Clear cache: " << (removed ? 1 : 0) << ", " << error.value());
}

int InstallSession::SendProductStartEvents() {
  // The 0 is stored, so later starts in this session have no waiting window either.
  if (WillShowNetFrameCheck(InstallPath())) waitAnimationSeconds_ = 0;
  const int seconds = waitAnimationSeconds_;
  launchAttempted_ = true;
  events_.ProductStarts(seconds);
  return seconds;
}

int InstallSession::LaunchProduct() {
  SendProductStartEvents();
  const int started = FuntionImpl::StartTargetMainExe(ProductExePath(), facts_.adminFlag, log_);
  // launchAttempted_ is already set by now, so it tells of an attempt, not of a success.
  if (started == -1) events_.FlowError("DL019");
  return started;
}

void InstallSession::Close() {
  // The close signal is set before the wait ends, so a worker woken by it already finds the
  // session closed.
  handshake_.Close();
  // A worker waiting for the progress animation must not wait for a window
  // that is gone, and nothing more is fetched for it.
  EndProgressWait();
  if (banners_) banners_->Cancel();
}

// The query is told to give up and the progress wait is ended first; a worker still in
// WaitForProgressEnd would otherwise use up its whole limit. The close signal is not set here, so
// Close must come before if downloads are to stop. The limit counts per thread: at the default of
// 600000 ms, a query and two workers can take 30 minutes.
void InstallSession::WaitForThreads() {
  handshake_.asyncQueryAbandoned = true;
  EndProgressWait();
  const std::chrono::milliseconds limit(options_.threadExitLimitMs);
  if (!configThread_.JoinWithin(limit)) QMLOG(" Configuration query did not end in time, left behind");
  if (banners_) {
    banners_->Cancel();
    banners_->Join();
  }
  for (platform::BoundedThread& worker : workers_) {
    if (!worker.JoinWithin(limit)) QMLOG(" Install worker did not end in time, left behind");
  }
}

void InstallSession::DownloadProgress(std::int64_t done, std::int64_t total) {
  // An unknown total would divide by zero below.
  if (total <= 0) return;
  std::int64_t unknown = 0;
  // Reports come from several threads; the exchange succeeds for the one that still finds 0, so
  // the size is sent once per attempt.
  if (packageSize_.compare_exchange_strong(unknown, total)) events_.PackageSize(total);
  // Multiplying first keeps the fraction: 50 of 200 gives 50 * 85 / 200 = 21, and a full download
  // gives 85.
  std::int64_t percent = done * kDownloadBand / total;
  if (percent < 0) percent = 0;
  view_.DownloadProgressed(static_cast<int>(percent));
}

void InstallSession::AdviceUrlChosen(const std::string& url) {
  platform::MutexLock lock(mutex_);
  adviceUrl_ = url;
}

void InstallSession::DownloadFailed(int result) {
  // Refreshed before the view is told, so that a view asking for ProductVersion in response gets
  // the newest one available.
  RefreshProductVersion();
  view_.Failed(InstallFailure::kDownload, result);
}

void InstallSession::NotInstaller() {
  RefreshProductVersion();
  view_.NotInstaller();
}

void InstallSession::VerifyStarted() {
  verifyEnded_ = false;
  RefreshProductVersion();
  view_.Verifying();
}

void InstallSession::SignatureFailed() {
  RefreshProductVersion();
  view_.Failed(InstallFailure::kSignature, 0);
}

void InstallSession::SetupStarted() {
  RefreshProductVersion();
  view_.SetupRunning();
}

void InstallSession::SetupEnded(bool finished) {
  setupEnded_ = true;
  // From 99 on the bar's animation has nothing left to show.
  if (finished && shownProgress_ >= 99) EndProgressWait();
}

void InstallSession::SetupTimedOut() {
  RefreshProductVersion();
  view_.Failed(InstallFailure::kSetupTimeout, 0);
}

void InstallSession::Installed() {
  RefreshProductVersion();
  view_.Installed();
}

// The record's id and name: a service reply may name the product otherwise
// than the embedded file.
void InstallSession::WriteProductLanguage() {
  RememberLanguageForProduct(handshake_.config.Downloader_id, handshake_.config.Software_name, attemptLanguage_);
}

// The view starts the product, so the waiting window shows as it does for
// the user's click; an unattended run, whose message loop may already be
// ending, starts it on the worker's thread.
void InstallSession::ClickStartApp() {
  // An unattended run whose address is not an exe URL takes the view's way as well.
  if (!options_.autoRun || !IsExeUrl(handshake_.config.Extra_download_url)) {
    view_.StartProductRequested();
    return;
  }
  if (LaunchProduct() == -1) view_.ProductStartFailed();
  else view_.CloseRequested();
}
