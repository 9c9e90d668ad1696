/*
 * Translates what happens in a run, such as a click, a finished download or a failed setup, into
 * telemetry calls on one queue. Each public method names one or more ids and passes them to Send,
 * which looks up the wire texts and the call form in kRows. Core functions such as "Downloading"
 * and "Installing" are opened, stepped and closed by separate methods, so the order in which
 * callers use those methods decides whether the reported sequence is complete. The table is tied
 * to the enum by position, which is checked when compiling.
 */
#include "InstallEventLog.h"

#include <cstdio>
#include <iterator>
#include <map>

#include "SingleUserLog.h"

// The numeric value is the index into kRows, so an event is added, moved or removed in both places
// at once. The numbers themselves are not sent.
enum class InstallEventLog::Id {
  // The window and the session.
  kCrashRateStart,
  kKeypointStart,
  kSysOs,
  kSysLanguage,
  kSysScreen,
  kLaunch,
  // These three belong to one core function, "BeforeDownload"; its start and end rows carry step 0
  // and the launch between them step 1.
  kBeforeDownloadStart,
  kBeforeDownloadLaunch,
  kBeforeDownloadEnd,
  kClickToShowTime,
  kCrashRateClose,
  kKeypointClose,
  k32BitRefused,
  kDownStart,
  // Start of the "Downloading" function, sent both for the first click and for a retry; its steps
  // 1 to 3 and its end are further ids in this list.
  kDownloadingStart,
  kDownloadingDownStart,
  kPrivacyPopup,
  kStartTimeDate,
  kStartTimeHour,
  kSetLanguage,
  kSetPath,
  kNoEnoughSpace,
  kEnvReady,
  kPendingRename,
  kDownFail,
  kClickTryAgain,
  kClickInstallLink,
  kPackageSize,
  kProgramLaunch,
  kStartingStart,
  kStartingLaunch,
  kStartWindow,
  kStartingWindow,
  kStartingEnd,
  kStartWindowError,
  // Shared by every error code that goes through FlowError; the code is the value, so a new code
  // needs no new id.
  kFlowError,
  // The configuration service and the banner fetch.
  kSyncConfigTime,
  kAsyncConfigTime,
  kConfigReceived,
  kConfigReady,
  kBannerListTime,
  kBannerPicturesTime,
  // The download engine.
  kResumeUpload,
  kOpenFileError,
  kCdnStatus,
  kProbeTries,
  kSliceDownloading,
  // The install worker.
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
  // Used for both outcomes: SetupFailed sends it directly, while a successful run reaches it in
  // InstallEnds.
  kInstallingEnd,
  kInstallSeconds,
  kProgramFinishStep,
  kProgramFinish,
  kInstallTime,
  kProductVersion,
  // Not an event and without a row; it must stay last, because its value is the number of rows
  // expected.
  kCount
};

namespace {

// How an event goes out:
//   kHit       AddUserLog(category, action, value)
//   kStep      AddUserLog_funnel("CoreFuncEvent", category, step, "Download", action, "null"):
//              a step of a core function (category names the function)
//   kKeypoint  AddUserLog_funnel("Keypoint", value, 0, "CorePublicModule", action, "null"): value
//              names the stage
//   kField     AddUserLog_funnelEx(category, action, {key: value}), with a second
//              fixed field when fixedKey is set
//   kNoFields  AddUserLog_funnelEx(category, action, {})
enum class Shape { kHit, kStep, kKeypoint, kField, kNoFields };

using Id = InstallEventLog::Id;

// One event's fixed part. Which members are sent depends on the shape, so the defaults let a row
// stop after the last member its shape needs. The pointers refer to string literals, which live as
// long as the program.
struct Row {
  Id id;
  Shape shape;
  // Empty in the kKeypoint rows, because that shape sends fixed text in the category's place.
  const char* category;
  const char* action;
  // Sent only by kStep; the keypoint form passes a literal 0 instead.
  int step = 0;
  // Name of the field that carries the value, read only by kField. Some kField rows leave it empty
  // because they have nothing to report but the event itself, and FieldsDocument writes no member
  // for an empty key.
  const char* key = "";
  // Null means a single field. When it is set, fixedValue must be set too, since both are turned
  // into strings.
  const char* fixedKey = nullptr;
  const char* fixedValue = nullptr;
};

// Every event the program sends. The texts are the wire's own (including
// "Finsh", "Infor", "Resum" and "Forbided"), which the collectors' reports
// rely on.
constexpr Row kRows[] = {
    {Id::kCrashRateStart, Shape::kHit, "CrashRate", "Start"},
    {Id::kKeypointStart, Shape::kKeypoint, "", "Start"},
    {Id::kSysOs, Shape::kHit, "PC", "SysOS"},
    {Id::kSysLanguage, Shape::kHit, "PC", "SysLanguage"},
    {Id::kSysScreen, Shape::kHit, "PC", "SysScreenResolution"},
    {Id::kLaunch, Shape::kHit, "Download", "1.Launch"},
    {Id::kBeforeDownloadStart, Shape::kStep, "BeforeDownload", "CoreFuncStart", 0},
    {Id::kBeforeDownloadLaunch, Shape::kStep, "BeforeDownload", "Launch", 1},
    {Id::kBeforeDownloadEnd, Shape::kStep, "BeforeDownload", "CoreFuncEnd", 0},
    {Id::kClickToShowTime, Shape::kHit, "Other", "ClickToShowTime"},
    {Id::kCrashRateClose, Shape::kHit, "CrashRate", "Close"},
    {Id::kKeypointClose, Shape::kKeypoint, "", "Close"},
    {Id::k32BitRefused, Shape::kHit, "Other", "32bitStartupForbided"},
    {Id::kDownStart, Shape::kHit, "Download", "2.DownStart"},
    {Id::kDownloadingStart, Shape::kStep, "Downloading", "CoreFuncStart", 0},
    {Id::kDownloadingDownStart, Shape::kStep, "Downloading", "DownStart", 1},
    {Id::kPrivacyPopup, Shape::kField, "StartDownloader", "PrivacyAgreementPopup", 0, "PrivacyAgreementPopupType"},
    {Id::kStartTimeDate, Shape::kHit, "Download", "StartTimeDate"},
    {Id::kStartTimeHour, Shape::kHit, "Download", "StartTimeHour"},
    {Id::kSetLanguage, Shape::kHit, "Other", "SetLanguage"},
    {Id::kSetPath, Shape::kHit, "Other", "SetPath"},
    {Id::kNoEnoughSpace, Shape::kHit, "Other", "NoEnoughSpace"},
    {Id::kEnvReady, Shape::kNoFields, "Download", "DownloadEnvReady"},
    {Id::kPendingRename, Shape::kHit, "Other", "ProcessNeedRestartSign"},
    {Id::kDownFail, Shape::kHit, "Download", "8.DownFail"},
    {Id::kClickTryAgain, Shape::kHit, "Download", "8-1.ClickTryAgain"},
    {Id::kClickInstallLink, Shape::kHit, "Download", "8-2.ClickInstallLink"},
    {Id::kPackageSize, Shape::kHit, "Other", "PackageSize"},
    {Id::kProgramLaunch, Shape::kHit, "Download", "7.ProgramLaunch"},
    {Id::kStartingStart, Shape::kStep, "Starting", "CoreFuncStart", 0},
    {Id::kStartingLaunch, Shape::kStep, "Starting", "ProgramLaunch", 1},
    {Id::kStartWindow, Shape::kHit, "Download", "9.StartWindow"},
    {Id::kStartingWindow, Shape::kStep, "Starting", "StartWindow", 2},
    {Id::kStartingEnd, Shape::kStep, "Starting", "CoreFuncEnd", 0},
    {Id::kStartWindowError, Shape::kHit, "Other", "StartWindowError"},
    {Id::kFlowError, Shape::kHit, "Other", "FlowError"},
    {Id::kSyncConfigTime, Shape::kHit, "Other", "SyncGetCbsTime"},
    {Id::kAsyncConfigTime, Shape::kHit, "Other", "AsyncGetCbsTime"},
    {Id::kConfigReceived, Shape::kField, "Download", "Get download configuration", 0, "Configuration URL",
     "Download configurationType", "Success"},
    {Id::kConfigReady, Shape::kField, "Download", "DownloadConfigReady", 0, "default_config"},
    {Id::kBannerListTime, Shape::kField, "Download", "ObtainCarouselMapTime", 0, "CarouselMapTimeInterval"},
    {Id::kBannerPicturesTime, Shape::kField, "Download", "DownloadCarouselImagesTime", 0,
     "DownloadCarouselImagesTimeInterval"},
    {Id::kResumeUpload, Shape::kField, "Download", "ResumUpload"},
    {Id::kOpenFileError, Shape::kHit, "Other", "OpenFileErrCode"},
    {Id::kCdnStatus, Shape::kHit, "Download", "3.CDNStatus"},
    {Id::kProbeTries, Shape::kHit, "Other", "Download"},
    {Id::kSliceDownloading, Shape::kField, "Download", "SliceDownloading"},
    {Id::kDownloading, Shape::kHit, "Download", "3.Downloading..."},
    {Id::kDownloadingStep, Shape::kStep, "Downloading", "Downloading", 2},
    {Id::kAddressUsed, Shape::kField, "Download", "Use download address", 0, "Use download address Type"},
    {Id::kSliceDownloadStart, Shape::kField, "Download", "SliceDownloadStart"},
    {Id::kCdnInfo, Shape::kHit, "Other", "CDNInfor"},
    {Id::kDownloadFinishedStep, Shape::kStep, "Downloading", "DownFinsh", 3},
    {Id::kDownloadSeconds, Shape::kHit, "Other", "MDownloadTime"},
    {Id::kDownloadingEnd, Shape::kStep, "Downloading", "CoreFuncEnd", 0},
    {Id::kDownloadSpeed, Shape::kHit, "Other", "DownloadSpeed"},
    {Id::kDownloadTime, Shape::kHit, "Other", "DownloadTime"},
    {Id::kDownloadError, Shape::kHit, "Other", "DownErrorCode"},
    {Id::kDownloadSuccess, Shape::kField, "Download", "DownloadSuccess"},
    {Id::kDownloadSuccessAddress, Shape::kField, "Download", "MDownSuccess", 0, "Download address", "AddressType",
     "NO"},
    {Id::kMd5CheckStart, Shape::kHit, "Download", "Md5CheckStart"},
    {Id::kMd5FuncStart, Shape::kStep, "Md5Check", "CoreFuncStart", 0},
    {Id::kMd5CheckStartStep, Shape::kStep, "Md5Check", "Md5CheckStart", 1},
    {Id::kMd5CheckSeconds, Shape::kHit, "Other", "MMD5CheckTime"},
    {Id::kMd5CheckFinishStep, Shape::kStep, "Md5Check", "Md5CheckFinsh", 2},
    {Id::kMd5CheckTime, Shape::kHit, "Other", "MD5CheckTime"},
    {Id::kMd5FuncEnd, Shape::kStep, "Md5Check", "CoreFuncEnd", 0},
    {Id::kMd5CheckFinish, Shape::kHit, "Download", "Md5CheckFinsh"},
    {Id::kDownloadDone, Shape::kHit, "Download", "4.DownFinsh"},
    {Id::kProgramInstall, Shape::kHit, "Download", "5.ProgramInstall"},
    {Id::kInstallingStart, Shape::kStep, "Installing", "CoreFuncStart", 0},
    {Id::kProgramInstallStep, Shape::kStep, "Installing", "ProgramInstall", 1},
    {Id::kInstallingEnd, Shape::kStep, "Installing", "CoreFuncEnd", 0},
    {Id::kInstallSeconds, Shape::kHit, "Other", "MInstallTime"},
    {Id::kProgramFinishStep, Shape::kStep, "Installing", "ProgramFinsh", 2},
    {Id::kProgramFinish, Shape::kHit, "Download", "6.ProgramFinsh"},
    {Id::kInstallTime, Shape::kHit, "Other", "InstallTime"},
    {Id::kProductVersion, Shape::kHit, "Other", "ProductVersion"},
};

// Both checks are needed. The loop finds a row that is out of place, but a missing last row would
// pass it, and only the comparison with kCount notices that.
constexpr bool RowsInIdOrder() {
  for (std::size_t i = 0; i < std::size(kRows); ++i) {
    if (static_cast<std::size_t>(kRows[i].id) != i) return false;
  }
  return std::size(kRows) == static_cast<std::size_t>(Id::kCount);
}
// Send indexes the table without a bounds check and relies on this: every id below kCount has its
// row at its own position.
static_assert(RowsInIdOrder(), "one row per event, in the order of InstallEventLog::Id");

std::string Seconds(std::int64_t seconds) { return std::to_string(seconds); }

}  // namespace

// The one way from an id to the queue. wait is handed on unchanged in every shape, but value is
// not: kStep and kNoFields ignore it, so a text passed with such an id is not sent.
void InstallEventLog::Send(Id id, const std::string& value, bool wait) {
  const Row& row = kRows[static_cast<std::size_t>(id)];
  switch (row.shape) {
    case Shape::kHit: m_log.AddUserLog(row.category, row.action, value, wait); return;
    case Shape::kStep:
      // The row's category goes out as the name of the core function, while the event category is
      // always "Download". For kMd5FuncStart that gives "Md5Check", step 0, action
      // "CoreFuncStart".
      m_log.AddUserLog_funnel("CoreFuncEvent", row.category, row.step, "Download", row.action, "null", wait);
      return;
    case Shape::kKeypoint:
      // The value takes the place where a step has its function name, so here it names the stage
      // and must not be left empty: CoreFuncDocument leaves out the name and the step for an empty
      // one.
      m_log.AddUserLog_funnel("Keypoint", value, 0, "CorePublicModule", row.action, "null", wait);
      return;
    case Shape::kField:
      if (row.fixedKey == nullptr) {
        m_log.AddUserLog_funnelEx(row.category, row.action, row.key, value, wait);
      } else {
        // Two fields need the map form of the call. For kConfigReceived with value "h" the map
        // holds "Configuration URL" = "h" and "Download configurationType" = "Success".
        m_log.AddUserLog_funnelEx(row.category, row.action, {{row.key, value}, {row.fixedKey, row.fixedValue}}, wait);
      }
      return;
    case Shape::kNoFields: m_log.AddUserLog_funnelEx(row.category, row.action, {}, wait); return;
  }
}

// Counterpart of Closed, with the same two kinds of event. No stage exists yet, so the keypoint
// carries the text "null" as its name.
void InstallEventLog::ProgramStarted() {
  Send(Id::kCrashRateStart);
  Send(Id::kKeypointStart, "null");
}

void InstallEventLog::FirstRunOnComputer(const std::string& os, const std::string& language,
                                         const std::string& resolution) {
  Send(Id::kSysOs, os);
  Send(Id::kSysLanguage, language);
  Send(Id::kSysScreen, resolution);
}

// Sends the whole "BeforeDownload" function at once, start, step 1 and end, so no other method has
// to close it.
void InstallEventLog::Launched() {
  Send(Id::kLaunch);
  Send(Id::kBeforeDownloadStart);
  Send(Id::kBeforeDownloadLaunch);
  Send(Id::kBeforeDownloadEnd);
}

void InstallEventLog::WindowShown(std::int64_t ms) { Send(Id::kClickToShowTime, std::to_string(ms)); }

// label goes out with the crash-rate hit, stage as the keypoint's name. Both pass true for wait,
// unlike the pair sent by ProgramStarted.
void InstallEventLog::Closed(const std::string& label, const std::string& stage) {
  Send(Id::kCrashRateClose, label, true);
  Send(Id::kKeypointClose, stage, true);
}

void InstallEventLog::StartupRefused32Bit() { Send(Id::k32BitRefused, "", true); }

// Opens "Downloading" and sends its step 1. DownloadBegins adds step 2, and DownloadEnds adds step
// 3 and the end.
void InstallEventLog::InstallClicked() {
  Send(Id::kDownStart);
  Send(Id::kDownloadingStart);
  Send(Id::kDownloadingDownStart);
}

// The answer is sent as one of two fixed texts under the key "PrivacyAgreementPopupType"; the text
// does not follow the user's language.
void InstallEventLog::PrivacyAnswered(bool agreed) {
  Send(Id::kPrivacyPopup, agreed ? "Agree and install" : "Disagree");
}

void InstallEventLog::StartTime(const std::string& date, const std::string& hour) {
  Send(Id::kStartTimeDate, date);
  Send(Id::kStartTimeHour, hour);
}

// The language is reported on every call, the path only when it was changed, and then without the
// path itself.
void InstallEventLog::InstallChoices(const std::string& languageName, bool pathChanged) {
  Send(Id::kSetLanguage, languageName);
  if (pathChanged) Send(Id::kSetPath);
}

// Two events for one cause: the flow error with its code, then the place and the free bytes joined
// by an underscore, such as "/home_1048576".
void InstallEventLog::NotEnoughSpace(const std::string& where, std::uint64_t freeBytes) {
  FlowError("DL008");
  Send(Id::kNoEnoughSpace, where + "_" + std::to_string(freeBytes));
}

void InstallEventLog::EnvironmentReady() { Send(Id::kEnvReady); }

void InstallEventLog::PathPendingRename() { Send(Id::kPendingRename); }

void InstallEventLog::DownloadFailureShown(const std::string& attempt) { Send(Id::kDownFail, attempt); }

// Opens "Downloading" again for the new attempt but does not repeat the step 1 that InstallClicked
// sent, so a retry goes from the start straight to step 2.
void InstallEventLog::RetryClicked(const std::string& attempt) {
  Send(Id::kClickTryAgain, attempt);
  Send(Id::kDownloadingStart);
}

void InstallEventLog::AdviceLinkClicked(const std::string& attempt) { Send(Id::kClickInstallLink, attempt); }

// Sends mebibytes with two decimals under the label MB: 1572864 bytes give "1.50MB". Even the
// largest 64-bit size needs about 20 characters, so the buffer is never the limit.
void InstallEventLog::PackageSize(std::int64_t bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2fMB", static_cast<double>(bytes) / 1048576.0);
  Send(Id::kPackageSize, text);
}

// Sends the complete "Starting" function in one call, so it is to be called once per start. With
// waitSeconds 0 the two plain hits pass true for wait; with 5, for example, they pass false and
// the second one carries "5". The four step events do not depend on waitSeconds.
void InstallEventLog::ProductStarts(int waitSeconds) {
  const bool noWaitingWindow = waitSeconds == 0;
  Send(Id::kProgramLaunch, "", noWaitingWindow);
  Send(Id::kStartingStart);
  Send(Id::kStartingLaunch);
  Send(Id::kStartWindow, std::to_string(waitSeconds), noWaitingWindow);
  Send(Id::kStartingWindow);
  Send(Id::kStartingEnd);
}

void InstallEventLog::ProductStartError(int error) { Send(Id::kStartWindowError, std::to_string(error)); }

void InstallEventLog::FlowError(const std::string& code) { Send(Id::kFlowError, code); }

// The same measurement goes out under one of two action names, chosen by sync; the value is whole
// seconds without a unit.
void InstallEventLog::ConfigurationQueried(bool sync, unsigned seconds) {
  Send(sync ? Id::kSyncConfigTime : Id::kAsyncConfigTime, std::to_string(seconds));
}

void InstallEventLog::ConfigurationReceived(const std::string& host) { Send(Id::kConfigReceived, host); }

void InstallEventLog::BannerListTime(const std::string& bucket) { Send(Id::kBannerListTime, bucket); }

void InstallEventLog::BannerPicturesTime(const std::string& bucket) { Send(Id::kBannerPicturesTime, bucket); }

// The row has an empty key and no value is given, so the event's name is all it reports;
// SliceDownloading below works the same way.
void InstallEventLog::ResumeUpload() { Send(Id::kResumeUpload); }

void InstallEventLog::OpenFileError(int error) { Send(Id::kOpenFileError, std::to_string(error)); }

void InstallEventLog::CdnStatus(const std::string& status) { Send(Id::kCdnStatus, status); }

void InstallEventLog::ProbeTries(const std::string& joined) { Send(Id::kProbeTries, joined); }

void InstallEventLog::SliceDownloading() { Send(Id::kSliceDownloading); }

// Sent as the text "1" or "0" under the key "default_config".
void InstallEventLog::ConfigurationReady(bool fromFile) { Send(Id::kConfigReady, fromFile ? "1" : "0"); }

// attempt goes only with the plain hit. The step after it is number 2 of "Downloading" and carries
// no attempt, so the two can be matched by order alone.
void InstallEventLog::DownloadBegins(const std::string& attempt) {
  Send(Id::kDownloading, attempt);
  Send(Id::kDownloadingStep);
}

// The label describes the address used for this round; the second event marks the start of the
// slices and has no field of its own.
void InstallEventLog::RoundBegins(const std::string& roundLabel) {
  Send(Id::kAddressUsed, roundLabel);
  Send(Id::kSliceDownloadStart);
}

void InstallEventLog::CdnReport(const std::string& report) { Send(Id::kCdnInfo, report); }

// Closes the "Downloading" function. The two durations differ: seconds goes out as
// "MDownloadTime", totalSeconds as "DownloadTime", so swapping the arguments would compile and mix
// up both figures. speed is sent as the caller formatted it.
void InstallEventLog::DownloadEnds(std::int64_t seconds, const std::string& speed, std::int64_t totalSeconds) {
  Send(Id::kDownloadFinishedStep);
  Send(Id::kDownloadSeconds, Seconds(seconds));
  Send(Id::kDownloadingEnd);
  Send(Id::kDownloadSpeed, speed);
  Send(Id::kDownloadTime, Seconds(totalSeconds));
}

// The sign is kept, so a result of -1 becomes "error_-1". No end of "Downloading" is sent here;
// that comes only from DownloadEnds.
void InstallEventLog::DownloadFailed(int result) { Send(Id::kDownloadError, "error_" + std::to_string(result)); }

// The second event adds the fixed field "AddressType" = "NO" from its row, whatever addressKind
// says.
void InstallEventLog::DownloadSucceeded(const std::string& addressKind) {
  Send(Id::kDownloadSuccess);
  Send(Id::kDownloadSuccessAddress, addressKind);
}

// Opens the "Md5Check" function, which VerifyEnds closes.
void InstallEventLog::VerifyBegins() {
  Send(Id::kMd5CheckStart);
  Send(Id::kMd5FuncStart);
  Send(Id::kMd5CheckStartStep);
}

// The same duration is sent twice, as "MMD5CheckTime" and "MD5CheckTime". The outcome of the check
// is not part of these events; Verified reports success separately.
void InstallEventLog::VerifyEnds(std::int64_t seconds) {
  Send(Id::kMd5CheckSeconds, Seconds(seconds));
  Send(Id::kMd5CheckFinishStep);
  Send(Id::kMd5CheckTime, Seconds(seconds));
  Send(Id::kMd5FuncEnd);
  Send(Id::kMd5CheckFinish);
}

void InstallEventLog::Verified(const std::string& attempt) { Send(Id::kDownloadDone, attempt); }

// Opens the "Installing" function with its step 1. After it, either SetupFailed closes the
// function, or SetupEnds followed by InstallEnds.
void InstallEventLog::SetupBegins(const std::string& attempt) {
  Send(Id::kProgramInstall, attempt);
  Send(Id::kInstallingStart);
  Send(Id::kProgramInstallStep);
}

// Ends "Installing" without step 2, so a failed setup shows as a function that closed after step
// 1. Calling InstallEnds afterwards would send a second end.
void InstallEventLog::SetupFailed() { Send(Id::kInstallingEnd); }

// Sends step 2 but leaves "Installing" open; InstallEnds has to follow to send the end.
void InstallEventLog::SetupEnds(std::int64_t seconds) {
  Send(Id::kInstallSeconds, Seconds(seconds));
  Send(Id::kProgramFinishStep);
}

// seconds goes out as "InstallTime", apart from the "MInstallTime" that SetupEnds sent. An empty
// productVersion means it is unknown, and its event is then left out instead of being sent without
// a value.
void InstallEventLog::InstallEnds(const std::string& attempt, std::int64_t seconds, const std::string& productVersion) {
  Send(Id::kProgramFinish, attempt);
  Send(Id::kInstallingEnd);
  Send(Id::kInstallTime, Seconds(seconds));
  if (!productVersion.empty()) Send(Id::kProductVersion, productVersion);
}
