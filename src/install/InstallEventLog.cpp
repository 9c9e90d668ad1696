/*
 * Translates the steps of an install into telemetry events. Each public method calls Send once or
 * more; Send finds the event's row in kRows by the number of its Id, and the row's shape selects
 * the CSingleUserLog call that carries it. The class remembers nothing between calls, so events go
 * out in the order the worker makes its calls, and pairs such as VerifyBegins and VerifyEnds are
 * the caller's to keep.
 */
#include "InstallEventLog.h"

#include <iterator>
#include <map>

#include "SingleUserLog.h"

// The position of an Id is its index into kRows, so a new event goes to the same place in both
// lists. kProductVersion must stay last, because the row count is checked against it.
enum class InstallEventLog::Id {
  kConfigReady,
  kDownloading,
  kDownloadingStep,
  kAddressUsed,
  kSliceDownloadStart,
  kCdnInfo,
  kDownloadFinishedStep,
  kDownloadSeconds,
  kDownloadingEnd,
  kDownloadSpeed,
  kDownloadTime,
  kDownloadError,
  kDownloadSuccess,
  kDownloadSuccessAddress,
  kMd5CheckStart,
  kMd5FuncStart,
  kMd5CheckStartStep,
  kMd5CheckSeconds,
  kMd5CheckFinishStep,
  kMd5CheckTime,
  kMd5FuncEnd,
  kMd5CheckFinish,
  kDownloadDone,
  kProgramInstall,
  kInstallingStart,
  kProgramInstallStep,
  kInstallingEnd,
  kInstallSeconds,
  kProgramFinishStep,
  kProgramFinish,
  kInstallTime,
  kProductVersion,
};

namespace {

// How an event goes out:
//   kHit    AddUserLog(category, action, value)
//   kStep   AddUserLog_funnel("CoreFuncEvent", category, step, "Download", action, "null"):
//           a step of a core function (category names the function)
//   kField  AddUserLog_funnelEx(category, action, {key: value}), with a second
//           fixed field when fixedKey is set
enum class Shape { kHit, kStep, kField };

// step is read for kStep rows, key and the fixed pair for kField rows. A row that sets fixedKey
// must set fixedValue too, since both are passed on together.
struct Row {
  Shape shape;
  const char* category;
  const char* action;
  int step = 0;
  const char* key = "";
  const char* fixedKey = nullptr;
  const char* fixedValue = nullptr;
};

// In the order of InstallEventLog::Id. The texts are the wire's own
// (including "Finsh" and "Infor"), which the collectors' reports rely on.
constexpr Row kRows[] = {
    {Shape::kField, "Download", "DownloadConfigReady", 0, "default_config"},
    {Shape::kHit, "Download", "3.Downloading..."},
    {Shape::kStep, "Downloading", "Downloading", 2},
    {Shape::kField, "Download", "Use download address", 0, "Use download address Type"},
    {Shape::kField, "Download", "SliceDownloadStart"},
    {Shape::kHit, "Other", "CDNInfor"},
    {Shape::kStep, "Downloading", "DownFinsh", 3},
    {Shape::kHit, "Other", "MDownloadTime"},
    {Shape::kStep, "Downloading", "CoreFuncEnd", 0},
    {Shape::kHit, "Other", "DownloadSpeed"},
    {Shape::kHit, "Other", "DownloadTime"},
    {Shape::kHit, "Other", "DownErrorCode"},
    {Shape::kField, "Download", "DownloadSuccess"},
    {Shape::kField, "Download", "MDownSuccess", 0, "Download address", "AddressType", "NO"},
    {Shape::kHit, "Download", "Md5CheckStart"},
    {Shape::kStep, "Md5Check", "CoreFuncStart", 0},
    {Shape::kStep, "Md5Check", "Md5CheckStart", 1},
    {Shape::kHit, "Other", "MMD5CheckTime"},
    {Shape::kStep, "Md5Check", "Md5CheckFinsh", 2},
    {Shape::kHit, "Other", "MD5CheckTime"},
    {Shape::kStep, "Md5Check", "CoreFuncEnd", 0},
    {Shape::kHit, "Download", "Md5CheckFinsh"},
    {Shape::kHit, "Download", "4.DownFinsh"},
    {Shape::kHit, "Download", "5.ProgramInstall"},
    {Shape::kStep, "Installing", "CoreFuncStart", 0},
    {Shape::kStep, "Installing", "ProgramInstall", 1},
    {Shape::kStep, "Installing", "CoreFuncEnd", 0},
    {Shape::kHit, "Other", "MInstallTime"},
    {Shape::kStep, "Installing", "ProgramFinsh", 2},
    {Shape::kHit, "Download", "6.ProgramFinsh"},
    {Shape::kHit, "Other", "InstallTime"},
    {Shape::kHit, "Other", "ProductVersion"},
};

std::string Seconds(std::int64_t seconds) { return std::to_string(seconds); }

}  // namespace

// Example: kDownloadingStep is number 2, whose row gives AddUserLog_funnel("CoreFuncEvent",
// "Downloading", 2, "Download", "Downloading", "null", false). A kStep event drops value.
void InstallEventLog::Send(Id id, const std::string& value) {
  // This compares counts alone: two rows in the wrong order still compile and send each other's
  // names.
  static_assert(std::size(kRows) == static_cast<std::size_t>(Id::kProductVersion) + 1, "one row per event");
  const Row& row = kRows[static_cast<std::size_t>(id)];
  switch (row.shape) {
    case Shape::kHit: m_log.AddUserLog(row.category, row.action, value, false); return;
    case Shape::kStep:
      m_log.AddUserLog_funnel("CoreFuncEvent", row.category, row.step, "Download", row.action, "null", false);
      return;
    case Shape::kField:
      if (row.fixedKey == nullptr) {
        m_log.AddUserLog_funnelEx(row.category, row.action, row.key, value, false);
      } else {
        m_log.AddUserLog_funnelEx(row.category, row.action, {{row.key, value}, {row.fixedKey, row.fixedValue}}, false);
      }
      return;
  }
}

void InstallEventLog::ConfigurationReady(bool fromFile) { Send(Id::kConfigReady, fromFile ? "1" : "0"); }

// The attempt travels with the first event only, as the second is a step.
void InstallEventLog::DownloadBegins(const std::string& attempt) {
  Send(Id::kDownloading, attempt);
  Send(Id::kDownloadingStep);
}

void InstallEventLog::RoundBegins(const std::string& roundLabel) {
  Send(Id::kAddressUsed, roundLabel);
  Send(Id::kSliceDownloadStart);
}

void InstallEventLog::CdnReport(const std::string& report) { Send(Id::kCdnInfo, report); }

// seconds goes out as "MDownloadTime" and totalSeconds as "DownloadTime"; both are plain integers,
// so swapped arguments would go unnoticed.
void InstallEventLog::DownloadEnds(std::int64_t seconds, const std::string& speed, std::int64_t totalSeconds) {
  Send(Id::kDownloadFinishedStep);
  Send(Id::kDownloadSeconds, Seconds(seconds));
  Send(Id::kDownloadingEnd);
  Send(Id::kDownloadSpeed, speed);
  Send(Id::kDownloadTime, Seconds(totalSeconds));
}

void InstallEventLog::DownloadFailed(int result) { Send(Id::kDownloadError, "error_" + std::to_string(result)); }

void InstallEventLog::DownloadSucceeded(const std::string& addressKind) {
  Send(Id::kDownloadSuccess);
  Send(Id::kDownloadSuccessAddress, addressKind);
}

void InstallEventLog::VerifyBegins() {
  Send(Id::kMd5CheckStart);
  Send(Id::kMd5FuncStart);
  Send(Id::kMd5CheckStartStep);
}

// The same duration is sent twice, as "MMD5CheckTime" and as "MD5CheckTime".
void InstallEventLog::VerifyEnds(std::int64_t seconds) {
  Send(Id::kMd5CheckSeconds, Seconds(seconds));
  Send(Id::kMd5CheckFinishStep);
  Send(Id::kMd5CheckTime, Seconds(seconds));
  Send(Id::kMd5FuncEnd);
  Send(Id::kMd5CheckFinish);
}

// The numbered hit "4.DownFinsh" belongs here, after the checks; DownloadEnds sends the similar
// step "DownFinsh".
void InstallEventLog::Verified(const std::string& attempt) { Send(Id::kDownloadDone, attempt); }

// Opens the "Installing" function with "CoreFuncStart". SetupFailed or InstallEnds sends its
// "CoreFuncEnd", so one attempt should reach just one of them; SetupEnds leaves it open.
void InstallEventLog::SetupBegins(const std::string& attempt) {
  Send(Id::kProgramInstall, attempt);
  Send(Id::kInstallingStart);
  Send(Id::kProgramInstallStep);
}

void InstallEventLog::SetupFailed() { Send(Id::kInstallingEnd); }

void InstallEventLog::SetupEnds(std::int64_t seconds) {
  Send(Id::kInstallSeconds, Seconds(seconds));
  Send(Id::kProgramFinishStep);
}

void InstallEventLog::InstallEnds(const std::string& attempt, std::int64_t seconds, const std::string& productVersion) {
  Send(Id::kProgramFinish, attempt);
  Send(Id::kInstallingEnd);
  Send(Id::kInstallTime, Seconds(seconds));
  // An unknown version sends no event rather than an empty one.
  if (!productVersion.empty()) Send(Id::kProductVersion, productVersion);
}
