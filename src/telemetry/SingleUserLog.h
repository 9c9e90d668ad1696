#pragma once
// Process-wide telemetry front end. It is handed the run's paths (its
// "galog.json" lives in their log folder).
//
// Events are queued (two queues, GA4 and funnel, each behind its own lock
// that a caller waits for at most 200 ms) and one delivery thread sends them
// through the reporting object; a caller may instead wait for delivery on its
// own thread (three attempts). GA4 flow errors also produce funnel events.
// Under the AutoRun test switch telemetry is off: sending returns -99 and no
// thread runs.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FunnelDocument.h"
#include "ProcessPaths.h"
#include "TelemetryContext.h"
#include "UserLogQueue.h"
#include "platform/ThreadSafety.h"

class WebLog;

// Limits and switches of one instance; the program uses the defaults.
struct UserLogSettings {
  int lockWaitMs = 200;          // longest wait for a queue lock
  int idlePollMs = 500;          // idle delivery thread's poll period
  int exitWaitMs = 600000;       // longest wait of WaitThreadForExit
  int closeBudgetMs = 3000;      // after BeginExit: how long sends may still go on
  std::optional<bool> disabled;  // unset: the AutoRun switch at construction
  bool withWebLog = true;        // false: as if the reporting object could not be made
  std::string executablePath;    // unset: the running executable
};

class CSingleUserLog {
 public:
  static CSingleUserLog* GetInstance();
  // Settings of the process's instance; false once it exists.
  static bool SetInstanceSettings(const UserLogSettings& settings);
  // A separate instance with its own delivery thread (tests, tools).
  static std::unique_ptr<CSingleUserLog> CreateStandalone(const UserLogSettings& settings);

  ~CSingleUserLog();
  CSingleUserLog(const CSingleUserLog&) = delete;
  CSingleUserLog& operator=(const CSingleUserLog&) = delete;

  // Results: -99 disabled; queued: 0 (also when dropped at the lock);
  // waited: 0, the last attempt's result, or -1 without a reporting object.
  int AddUserLog(const std::string& category, const std::string& action, const std::string& label, bool wait);
  int AddUserLog_funnel(const std::string& eventType, const std::string& coreFuncName, int funcStep,
                        const std::string& category, const std::string& action, const std::string& label, bool wait);
  int AddUserLog_funnelEx(const std::string& category, const std::string& action,
                          const std::map<std::string, std::string>& fields, bool wait);
  int AddUserLog_funnelEx(const std::string& category, const std::string& action, const std::string& key,
                          const std::string& value, bool wait);

  // Stores the values; isNew from "galog.json" (first call of the local day).
  void SetBaseInfo(int siteId, const std::string& productName, const std::string& downloadUrl, bool kitFlag,
                   int mainPid);
  // The main window, read by the funnel documents; null before it exists.
  void SetMainWindow(const ITelemetryWindow* window);

  // The run's paths, made once at start: "galog.json" is kept in their log
  // folder, and the code handed this queue reads the work folder here.
  void UsePaths(const ProcessPaths& paths);
  ProcessPaths Paths() const;

  // The program is closing: sends may go on for the close budget, then the
  // one in flight is cut off and what is still queued is dropped, so a
  // collector that trickles or never answers cannot hold the exit. Once only.
  void BeginExit();
  // Lets the delivery thread empty both queues and end; waits at most the
  // exit bound, and after BeginExit no longer than its budget allows.
  // Always true.
  bool WaitThreadForExit();

  int GetSiteId() const;
  std::string GetProductName() const;
  std::string GetDownloadUrl() const;
  bool GetKitFlag() const;
  int GetMainPid() const;
  bool IsNew() const;
  TelemetryContext Context() const;

  // Test hook: events accepted by AddUserLog* since the previous call, oldest
  // first (funnel events carry their document in body, built from the values
  // of the call). Recording starts with the first call.
  std::vector<UserLogItem> TakeRecordedEvents();

 private:
  explicit CSingleUserLog(const UserLogSettings& settings);
  static UserLogSettings& PendingSettings();
  static std::atomic<bool>& InstanceMade();

  void Record(const UserLogItem& item);
  void DeriveFlowErrorEvents(const std::string& category, const std::string& action, const std::string& label,
                             bool wait);
  // Queues the event's values, or with wait builds and sends its document now.
  int SendFunnel(FunnelEvent event, bool wait);
  // The context of this moment, shared: events keep it without a copy.
  std::shared_ptr<const TelemetryContext> ContextSnapshot() const;
  int SendGa4Hit(const std::string& category, const std::string& action, const std::string& label);
  void RecordVersionOnce();
  std::string GalogPath() const;

  // Delivery thread.
  void UserLogManagerThread();
  void EstablishIdentity();
  void DeliverNext(CUserLogQueue& queue, bool ga4);
  void HandleFailure(CUserLogQueue& queue, bool ga4, UserLogItem item, int result);
  std::chrono::milliseconds LockWait() const { return std::chrono::milliseconds(settings_.lockWaitMs); }

  const UserLogSettings settings_;
  bool disabled_ = false;
  std::atomic<bool> flowErrorStarted_{false};
  std::atomic<int> flowErrorStep_{1};
  std::atomic<bool> versionPending_{true};
  std::atomic<const ITelemetryWindow*> mainWindow_{nullptr};

  mutable platform::Mutex pathMutex_;
  ProcessPaths paths_ QM_GUARDED_BY(pathMutex_);

  // Replaced whole on change, never modified in place: a queued event keeps
  // the values of its call.
  mutable platform::Mutex contextMutex_;
  std::shared_ptr<const TelemetryContext> context_ QM_GUARDED_BY(contextMutex_);
  std::mutex galogMutex_;

  WebLog* webLog_ = nullptr;
  CUserLogQueue ga4Queue_;
  CUserLogQueue funnelQueue_;

  std::atomic<bool> exitRequested_{false};
  std::atomic<bool> abandon_{false};
  std::mutex threadMutex_;
  std::condition_variable wake_;
  bool threadDone_ = false;
  std::condition_variable done_;
  std::thread thread_;
  // BeginExit's deadline and the thread that cuts sends off at it.
  std::optional<std::chrono::steady_clock::time_point> exitDeadline_;
  bool destroying_ = false;
  std::thread exitWatch_;

  std::atomic<bool> recording_{false};
  platform::Mutex recordMutex_;
  std::vector<UserLogItem> recorded_ QM_GUARDED_BY(recordMutex_);
};
