/*
 * Turns telemetry calls into GA4 hits and funnel documents, either queued for a delivery thread or
 * sent on the caller's thread. A GA4 call first derives funnel events from flow errors, while the
 * funnel calls bundle their values with a shared context snapshot and meet in SendFunnel. The
 * context is an immutable object swapped under a lock, so a funnel event keeps the values of its
 * call. Settings must be given before the first GetInstance, which copies them, and the paths
 * before the first funnel event, which records the version.
 */
#include "SingleUserLog.h"

#include "BuildSettings.h"
#include "ExportedFunctions.h"
#include "FunnelDocument.h"
#include "FuntionImpl.h"
#include "Ga4Hit.h"
#include "GalogFile.h"
#include "Logger.h"
#include "ReportHost.h"
#include "TestSettings.h"
#include "platform/Paths.h"
#include "platform/ThreadStart.h"

UserLogSettings& CSingleUserLog::PendingSettings() {
  static UserLogSettings settings;
  return settings;
}

std::atomic<bool>& CSingleUserLog::InstanceMade() {
  static std::atomic<bool> made{false};
  return made;
}

bool CSingleUserLog::SetInstanceSettings(const UserLogSettings& settings) {
  if (InstanceMade()) return false;
  PendingSettings() = settings;
  return true;
}

CSingleUserLog* CSingleUserLog::GetInstance() {
  static CSingleUserLog instance(PendingSettings());
  return &instance;
}

std::unique_ptr<CSingleUserLog> CSingleUserLog::CreateStandalone(const UserLogSettings& settings) {
  return std::unique_ptr<CSingleUserLog>(new CSingleUserLog(settings));
}

CSingleUserLog::CSingleUserLog(const UserLogSettings& settings)
    : settings_(settings), ga4Queue_("UserLogGA4Mutex"), funnelQueue_("UserLogFunnelMutex") {
  // Standalone instances come through this constructor too, so they also set the flag.
  InstanceMade() = true;
  const std::string exe = settings_.executablePath.empty() ? platform::ExecutablePath() : settings_.executablePath;
  context_ = std::make_shared<const TelemetryContext>(MachineTelemetryContext(exe));
  disabled_ = settings_.disabled.value_or(IsAutoRun());
  if (settings_.withWebLog) {
    report::SetHost(ProgramReportHost());
    webLog_ = CreateExportObj();
  }
  // Started last, because the thread uses this object at once and needs the context and the
  // reporting object in place.
  if (!disabled_) thread_ = platform::StartThread([this] { UserLogManagerThread(); });
}

CSingleUserLog::~CSingleUserLog() {
  // A thread still sending at this point would outlive the object it uses:
  // give up what is pending, end transfers in flight and join it.
  exitRequested_ = true;
  // Set before the transfers are cancelled: a waiting send whose attempt is cut off then leaves
  // its retry loop instead of starting another attempt.
  abandon_ = true;
  if (webLog_ != nullptr) webLog_->CancelTransfers();
  {
    // Changing the flag under the mutex keeps a thread that has just tested it, but is not yet
    // asleep, from missing the wake-up.
    std::lock_guard<std::mutex> lock(threadMutex_);
    destroying_ = true;
    wake_.notify_all();
    done_.notify_all();
  }
  if (exitWatch_.joinable()) exitWatch_.join();
  if (thread_.joinable()) thread_.join();
  // Only after both joins, since the delivery thread sends through this object.
  DestroyExportObj(webLog_);
  webLog_ = nullptr;
}

void CSingleUserLog::Record(const UserLogItem& item) {
  // A cheap way out while nobody records; the list itself is protected by the mutex, so relaxed
  // order is enough.
  if (!recording_.load(std::memory_order_relaxed)) return;
  platform::MutexLock lock(recordMutex_);
  recorded_.push_back(item);
}

std::vector<UserLogItem> CSingleUserLog::TakeRecordedEvents() {
  recording_ = true;
  platform::MutexLock lock(recordMutex_);
  std::vector<UserLogItem> out;
  out.swap(recorded_);
  for (auto& item : out) {
    // Queued funnel events were recorded as values only, so their document is built here; GA4
    // items have no funnel values and keep an empty body.
    if (item.body.empty() && item.funnel) item.body = FunnelEventDocument(*item.funnel);
  }
  return out;
}

// Example: the first flow error, label "A", sends CoreFuncStart at step 0 and "A" at step 1; a
// second, "B", sends only "B" at step 2. A later CrashRate Close sends CoreFuncEnd at step 0.
// Under category "Other" each error also sends an ErrorReporting event.
void CSingleUserLog::DeriveFlowErrorEvents(const std::string& category, const std::string& action,
                                           const std::string& label, bool wait) {
  if (category == "Other" && action == "FlowError") {
    AddUserLog_funnelEx("ErrorReporting", "Error", "MainErrorType", label, wait);
  }
  if (action == "FlowError") {
    // The exchange lets a single thread send the start event, even when two report their first
    // error together.
    if (!flowErrorStarted_.exchange(true)) {
      AddUserLog_funnel("CoreFuncEvent", "FlowError", 0, "Download", "CoreFuncStart", "null", false);
    }
    const int step = flowErrorStep_.fetch_add(1);
    AddUserLog_funnel("CoreFuncEvent", "FlowError", step, "Download", label, "null", false);
  } else if (category == "CrashRate" && action == "Close" && flowErrorStarted_) {
    // Waited for whatever the caller asked, and sent only if a flow error came before.
    AddUserLog_funnel("CoreFuncEvent", "FlowError", 0, "Download", "CoreFuncEnd", "null", true);
  }
}

int CSingleUserLog::AddUserLog(const std::string& category, const std::string& action, const std::string& label,
                               bool wait) {
  if (disabled_) return -99;
  // Derived events go first, so they precede the GA4 event in the recorded list.
  DeriveFlowErrorEvents(category, action, label, wait);
  Record({category, action, label, "", 0});
  if (!wait) {
    ga4Queue_.TryPush({category, action, label, "", 0}, LockWait());
    return 0;
  }
  if (webLog_ == nullptr) return -1;
  int rc = 0;
  for (int attempt = 0; attempt < 3 && !abandon_; ++attempt) {
    rc = SendGa4Hit(category, action, label);
    if (rc == 0) return 0;
  }
  QMLOG(" send ga4 fail, bWait = true, retry is max, retcode = " << rc << ", " << category << "###" << action);
  return rc;
}

int CSingleUserLog::SendGa4Hit(const std::string& category, const std::string& action, const std::string& label) {
  if (disabled_) return -99;
  if (webLog_ == nullptr) return -1;
  // The context is read at sending time, unlike a funnel event, which carries the one of its call.
  return webLog_->PostGa4Hit(Ga4HitText(Context(), build::kGa4MeasurementId, category, action, label));
}

int CSingleUserLog::SendFunnel(FunnelEvent event, bool wait) {
  if (!wait) {
    // Only plain values are taken here; the document is built on delivery.
    auto values = std::make_shared<const FunnelEvent>(std::move(event));
    if (recording_.load(std::memory_order_relaxed)) {
      Record({values->category, values->action, values->label, "", 0, values});
    }
    funnelQueue_.TryPush({"", "", "", "", 0, std::move(values)}, LockWait());
    return 0;
  }
  // Built once, so all attempts send the same text.
  const std::string document = FunnelEventDocument(event);
  Record({event.category, event.action, event.label, document, 0});
  if (webLog_ == nullptr) return -1;
  int rc = 0;
  for (int attempt = 0; attempt < 3 && !abandon_; ++attempt) {
    rc = webLog_->SoftDataReport(document);
    if (rc == 0) return 0;
  }
  QMLOG(" send funnel fail, bWait = true, retry is max, retcode = " << rc << ", " << event.category << "###"
                                                                    << event.action);
  return rc;
}

int CSingleUserLog::AddUserLog_funnel(const std::string& eventType, const std::string& coreFuncName, int funcStep,
                                      const std::string& category, const std::string& action, const std::string& label,
                                      bool wait) {
  if (disabled_) return -99;
  RecordVersionOnce();
  FunnelEvent event{ContextSnapshot(),
                    WindowFacts(mainWindow_.load()),
                    true,
                    eventType,
                    coreFuncName,
                    funcStep,
                    category,
                    action,
                    label,
                    {}};
  return SendFunnel(std::move(event), wait);
}

int CSingleUserLog::AddUserLog_funnelEx(const std::string& category, const std::string& action,
                                        const std::map<std::string, std::string>& fields, bool wait) {
  if (disabled_) return -99;
  RecordVersionOnce();
  // The false flag goes with blank event type, function name and step; the data travels in the
  // fields map.
  FunnelEvent event{ContextSnapshot(), WindowFacts(mainWindow_.load()), false, "", "", 0, category, action, "", fields};
  return SendFunnel(std::move(event), wait);
}

int CSingleUserLog::AddUserLog_funnelEx(const std::string& category, const std::string& action, const std::string& key,
                                        const std::string& value, bool wait) {
  return AddUserLog_funnelEx(category, action, std::map<std::string, std::string>{{key, value}}, wait);
}

std::string CSingleUserLog::GalogPath() const {
  const std::string dir = Paths().logDir;
  return dir.empty() ? std::string() : dir + "/galog.json";
}

void CSingleUserLog::RecordVersionOnce() {
  // The plain load keeps later calls cheap; the exchange picks one thread. The flag is cleared
  // before the path is looked at, so a call without a log folder uses up the only try.
  if (!versionPending_.load() || !versionPending_.exchange(false)) return;
  const std::string path = GalogPath();
  if (path.empty()) return;  // no log folder yet: nowhere to keep it
  std::lock_guard<std::mutex> lock(galogMutex_);
  RecordVersion(path, ContextSnapshot()->toolsVersion);
}

void CSingleUserLog::SetBaseInfo(int siteId, const std::string& productName, const std::string& downloadUrl,
                                 bool kitFlag, int mainPid) {
  const std::string path = GalogPath();
  // Without a log folder there is no record of earlier runs, and the run counts as new.
  bool isNew = true;
  if (!path.empty()) {
    // Shared with RecordVersionOnce, so the two updates of the same file cannot overlap. It is
    // released before the context lock is taken, so event calls do not wait for the disk.
    std::lock_guard<std::mutex> lock(galogMutex_);
    isNew = MarkRunDay(path, LocalToday());
  }
  platform::MutexLock lock(contextMutex_);
  // A copy is changed and swapped in, because queued events may still hold the old object; fields
  // not set here carry over.
  auto next = std::make_shared<TelemetryContext>(*context_);
  next->siteId = siteId;
  next->productName = productName;
  next->downloadUrl = downloadUrl;
  next->kitFlag = kitFlag;
  next->mainPid = mainPid;
  next->isNew = isNew;
  context_ = std::move(next);
}

// Only the pointer is kept, and later funnel calls pass it to WindowFacts, so the window must stay
// alive until null is set here.
void CSingleUserLog::SetMainWindow(const ITelemetryWindow* window) { mainWindow_ = window; }

std::shared_ptr<const TelemetryContext> CSingleUserLog::ContextSnapshot() const {
  platform::MutexLock lock(contextMutex_);
  // The lock covers just the pointer copy; the object behind it is const and can be read without
  // it.
  return context_;
}

TelemetryContext CSingleUserLog::Context() const { return *ContextSnapshot(); }

void CSingleUserLog::UsePaths(const ProcessPaths& paths) {
  platform::MutexLock lock(pathMutex_);
  paths_ = paths;
}

ProcessPaths CSingleUserLog::Paths() const {
  platform::MutexLock lock(pathMutex_);
  return paths_;
}

// Each getter takes its own snapshot, so two calls may fall on either side of a SetBaseInfo; take
// one Context() when values must match.
int CSingleUserLog::GetSiteId() const { return Context().siteId; }
std::string CSingleUserLog::GetProductName() const { return Context().productName; }
std::string CSingleUserLog::GetDownloadUrl() const { return Context().downloadUrl; }
bool CSingleUserLog::GetKitFlag() const { return Context().kitFlag; }
int CSingleUserLog::GetMainPid() const { return Context().mainPid; }
bool CSingleUserLog::IsNew() const { return Context().isNew; }
