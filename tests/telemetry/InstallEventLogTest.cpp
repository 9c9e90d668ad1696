// Every call of the program's event recorder, against what the collectors
// receive: GA4 hits as category/action/label, funnel events as the members
// of the document's action (sorted by name). The texts are the wire's own.
#include "InstallEventLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SingleUserLog.h"
#include "support/RecordingQueue.h"
#include "support/TelemetryStandIns.h"

namespace {

// Turns a queued item into one line of text that can be compared with the table below. An item
// without a body is a GA4 hit and becomes "hit category/action/label"; otherwise the body is a
// funnel document, and the members of its action are listed as name=value pairs after "doc".
std::string Wire(const UserLogItem& item) {
  // An empty label leaves the slash at the end, which is why expected texts such as "hit
  // Download/1.Launch/" end in one.
  if (item.body.empty()) return "hit " + item.category + "/" + item.action + "/" + item.label;
  const Json::Value doc = ParseJson(item.body);
  // A document has to carry exactly one action; anything else gives a text that matches no row of
  // the table, so the case fails instead of reading a missing element.
  if (!doc["actions"].isArray() || doc["actions"].size() != 1) return "bad document";
  const Json::Value& action = doc["actions"][0];
  std::string text = "doc";
  // jsoncpp returns the names sorted by byte value, so upper-case names come before lower-case
  // ones: "AddressType" stands before "event_action". Expected texts have to keep that order.
  for (const std::string& name : action.getMemberNames()) {
    // Texts are added as they are, without quotes. Other values go through toStyledString, which
    // ends in a line break: a func_step of 2 comes as "2" plus a line break, and the next line
    // takes the break off again.
    text += " " + name + "=" + (action[name].isString() ? action[name].asString() : action[name].toStyledString());
    if (!text.empty() && text.back() == '\n') text.pop_back();
  }
  return text;
}

// Builds the expected text of a step inside a core function, with its members in the sorted order
// that Wire produces. Step("Downloading", 3, "DownFinsh") gives core_func_name=Downloading,
// event_action=DownFinsh and func_step=3. CoreFuncStart and CoreFuncEnd are both expected with
// step 0, while the steps between them count up from 1. The label is the text "null", not a
// missing value.
std::string Step(const std::string& function, int step, const std::string& action) {
  return "doc core_func_name=" + function + " event_action=" + action +
         " event_category=Download event_label=null event_type=CoreFuncEvent func_step=" + std::to_string(step);
}

// Differs from Step in category and event type, and its func_step is fixed at 0. The function name
// may itself be the text "null", as for ProgramStarted, where no function is under way yet.
std::string Keypoint(const std::string& function, const std::string& action) {
  return "doc core_func_name=" + function + " event_action=" + action +
         " event_category=CorePublicModule event_label=null event_type=Keypoint func_step=0";
}

// A row pairs one or more calls with everything they should send. The name in call is only printed
// on failure, so two rows may use the same method, as the two for InstallEnds do.
struct Case {
  const char* call;
  std::function<void(InstallEventLog&)> make;
  // Holds the events in the order of sending, with hits and documents mixed as they come.
  std::vector<std::string> wire;
};

TEST(InstallEventLog, EveryCallSendsTheEventsTheCollectorsKnow) {
  // The values show how arguments turn into labels: PackageSize(3 << 20) is 3145728 bytes and
  // gives "3.00MB", DownloadFailed(-3) gives "error_-3", and NotEnoughSpace("install", 4096) gives
  // "install_4096" after a flow error DL008. An empty version in InstallEnds drops the
  // ProductVersion hit instead of sending it with an empty label. Spellings such as "DownFinsh"
  // and "ResumUpload" are what the recorder sends, so correcting them here alone would make the
  // rows fail.
  const std::vector<Case> cases = {
      {"ProgramStarted",
       [](InstallEventLog& e) { e.ProgramStarted(); },
       {"hit CrashRate/Start/", Keypoint("null", "Start")}},
      {"FirstRunOnComputer",
       [](InstallEventLog& e) { e.FirstRunOnComputer("Debian 12 64bit", "English", "1920*1080"); },
       {"hit PC/SysOS/Debian 12 64bit", "hit PC/SysLanguage/English", "hit PC/SysScreenResolution/1920*1080"}},
      {"Launched",
       [](InstallEventLog& e) { e.Launched(); },
       {"hit Download/1.Launch/", Step("BeforeDownload", 0, "CoreFuncStart"), Step("BeforeDownload", 1, "Launch"),
        Step("BeforeDownload", 0, "CoreFuncEnd")}},
      {"WindowShown", [](InstallEventLog& e) { e.WindowShown(120); }, {"hit Other/ClickToShowTime/120"}},
      {"Closed",
       [](InstallEventLog& e) { e.Closed("close04", "Downloading"); },
       {"hit CrashRate/Close/close04", Keypoint("Downloading", "Close")}},
      {"StartupRefused32Bit", [](InstallEventLog& e) { e.StartupRefused32Bit(); }, {"hit Other/32bitStartupForbided/"}},
      {"InstallClicked",
       [](InstallEventLog& e) { e.InstallClicked(); },
       {"hit Download/2.DownStart/", Step("Downloading", 0, "CoreFuncStart"), Step("Downloading", 1, "DownStart")}},
      {"PrivacyAnswered",
       [](InstallEventLog& e) {
         // The answer only changes the value of PrivacyAgreementPopupType: true gives "Agree and
         // install" and false gives "Disagree", with one document for each call.
         e.PrivacyAnswered(true);
         e.PrivacyAnswered(false);
       },
       {"doc PrivacyAgreementPopupType=Agree and install event_action=PrivacyAgreementPopup "
        "event_category=StartDownloader event_type=event",
        "doc PrivacyAgreementPopupType=Disagree event_action=PrivacyAgreementPopup event_category=StartDownloader "
        "event_type=event"}},
      {"StartTime",
       [](InstallEventLog& e) { e.StartTime("2026-12-13", "19"); },
       {"hit Download/StartTimeDate/2026-12-13", "hit Download/StartTimeHour/19"}},
      {"InstallChoices",
       [](InstallEventLog& e) {
         // With false, only the language is sent. The true in the next call adds the SetPath hit,
         // so the two calls make three hits together.
         e.InstallChoices("English", false);
         e.InstallChoices("Japanese", true);
       },
       {"hit Other/SetLanguage/English", "hit Other/SetLanguage/Japanese", "hit Other/SetPath/"}},
      {"NotEnoughSpace",
       [](InstallEventLog& e) { e.NotEnoughSpace("install", 4096); },
       {"hit Other/FlowError/DL008", "hit Other/NoEnoughSpace/install_4096"}},
      {"EnvironmentReady",
       [](InstallEventLog& e) { e.EnvironmentReady(); },
       {"doc event_action=DownloadEnvReady event_category=Download event_type=event"}},
      {"PathPendingRename", [](InstallEventLog& e) { e.PathPendingRename(); }, {"hit Other/ProcessNeedRestartSign/"}},
      {"DownloadFailureShown",
       [](InstallEventLog& e) { e.DownloadFailureShown("First"); },
       {"hit Download/8.DownFail/First"}},
      {"RetryClicked",
       [](InstallEventLog& e) { e.RetryClicked("First"); },
       {"hit Download/8-1.ClickTryAgain/First", Step("Downloading", 0, "CoreFuncStart")}},
      {"AdviceLinkClicked",
       [](InstallEventLog& e) { e.AdviceLinkClicked("Retry"); },
       {"hit Download/8-2.ClickInstallLink/Retry"}},
      {"PackageSize", [](InstallEventLog& e) { e.PackageSize(3 << 20); }, {"hit Other/PackageSize/3.00MB"}},
      {"ProductStarts",
       [](InstallEventLog& e) { e.ProductStarts(3); },
       {"hit Download/7.ProgramLaunch/", Step("Starting", 0, "CoreFuncStart"), Step("Starting", 1, "ProgramLaunch"),
        "hit Download/9.StartWindow/3", Step("Starting", 2, "StartWindow"), Step("Starting", 0, "CoreFuncEnd")}},
      {"ProductStartError", [](InstallEventLog& e) { e.ProductStartError(2); }, {"hit Other/StartWindowError/2"}},
      {"FlowError", [](InstallEventLog& e) { e.FlowError("DL024"); }, {"hit Other/FlowError/DL024"}},
      {"ConfigurationQueried",
       [](InstallEventLog& e) {
         // The flag picks the action, SyncGetCbsTime for true and AsyncGetCbsTime for false, and
         // the number becomes the label, also when it is 0.
         e.ConfigurationQueried(true, 1);
         e.ConfigurationQueried(false, 0);
       },
       {"hit Other/SyncGetCbsTime/1", "hit Other/AsyncGetCbsTime/0"}},
      {"ConfigurationReceived",
       [](InstallEventLog& e) { e.ConfigurationReceived("cbs.example.com"); },
       {"doc Configuration URL=cbs.example.com Download configurationType=Success "
        "event_action=Get download configuration event_category=Download event_type=event"}},
      {"BannerListTime",
       [](InstallEventLog& e) { e.BannerListTime("0-1s"); },
       {"doc CarouselMapTimeInterval=0-1s event_action=ObtainCarouselMapTime event_category=Download "
        "event_type=event"}},
      {"BannerPicturesTime",
       [](InstallEventLog& e) { e.BannerPicturesTime("1-3s"); },
       {"doc DownloadCarouselImagesTimeInterval=1-3s event_action=DownloadCarouselImagesTime "
        "event_category=Download event_type=event"}},
      {"ResumeUpload",
       [](InstallEventLog& e) { e.ResumeUpload(); },
       {"doc event_action=ResumUpload event_category=Download event_type=event"}},
      {"OpenFileError", [](InstallEventLog& e) { e.OpenFileError(13); }, {"hit Other/OpenFileErrCode/13"}},
      {"CdnStatus", [](InstallEventLog& e) { e.CdnStatus("MISS"); }, {"hit Download/3.CDNStatus/MISS"}},
      {"ProbeTries", [](InstallEventLog& e) { e.ProbeTries("1,2"); }, {"hit Other/Download/1,2"}},
      {"SliceDownloading",
       [](InstallEventLog& e) { e.SliceDownloading(); },
       {"doc event_action=SliceDownloading event_category=Download event_type=event"}},
      {"ConfigurationReady",
       [](InstallEventLog& e) { e.ConfigurationReady(true); },
       {"doc default_config=1 event_action=DownloadConfigReady event_category=Download event_type=event"}},
      {"DownloadBegins",
       [](InstallEventLog& e) { e.DownloadBegins("First"); },
       {"hit Download/3.Downloading.../First", Step("Downloading", 2, "Downloading")}},
      {"RoundBegins",
       [](InstallEventLog& e) { e.RoundBegins("Download_url-1"); },
       {"doc Use download address Type=Download_url-1 event_action=Use download address event_category=Download "
        "event_type=event",
        "doc event_action=SliceDownloadStart event_category=Download event_type=event"}},
      {"CdnReport", [](InstallEventLog& e) { e.CdnReport("HIT"); }, {"hit Other/CDNInfor/HIT"}},
      {"DownloadEnds",
       [](InstallEventLog& e) { e.DownloadEnds(12, "3.40MB/s", 13); },
       {Step("Downloading", 3, "DownFinsh"), "hit Other/MDownloadTime/12", Step("Downloading", 0, "CoreFuncEnd"),
        "hit Other/DownloadSpeed/3.40MB/s", "hit Other/DownloadTime/13"}},
      {"DownloadFailed", [](InstallEventLog& e) { e.DownloadFailed(-3); }, {"hit Other/DownErrorCode/error_-3"}},
      {"DownloadSucceeded",
       [](InstallEventLog& e) { e.DownloadSucceeded("Extra_download_url"); },
       {"doc event_action=DownloadSuccess event_category=Download event_type=event",
        "doc AddressType=NO Download address=Extra_download_url event_action=MDownSuccess event_category=Download "
        "event_type=event"}},
      {"VerifyBegins",
       [](InstallEventLog& e) { e.VerifyBegins(); },
       {"hit Download/Md5CheckStart/", Step("Md5Check", 0, "CoreFuncStart"), Step("Md5Check", 1, "Md5CheckStart")}},
      {"VerifyEnds",
       [](InstallEventLog& e) { e.VerifyEnds(4); },
       {"hit Other/MMD5CheckTime/4", Step("Md5Check", 2, "Md5CheckFinsh"), "hit Other/MD5CheckTime/4",
        Step("Md5Check", 0, "CoreFuncEnd"), "hit Download/Md5CheckFinsh/"}},
      {"Verified", [](InstallEventLog& e) { e.Verified("Retry"); }, {"hit Download/4.DownFinsh/Retry"}},
      {"SetupBegins",
       [](InstallEventLog& e) { e.SetupBegins("First"); },
       {"hit Download/5.ProgramInstall/First", Step("Installing", 0, "CoreFuncStart"),
        Step("Installing", 1, "ProgramInstall")}},
      {"SetupFailed", [](InstallEventLog& e) { e.SetupFailed(); }, {Step("Installing", 0, "CoreFuncEnd")}},
      {"SetupEnds",
       [](InstallEventLog& e) { e.SetupEnds(30); },
       {"hit Other/MInstallTime/30", Step("Installing", 2, "ProgramFinsh")}},
      {"InstallEnds",
       [](InstallEventLog& e) { e.InstallEnds("First", 31, "2.1.0"); },
       {"hit Download/6.ProgramFinsh/First", Step("Installing", 0, "CoreFuncEnd"), "hit Other/InstallTime/31",
        "hit Other/ProductVersion/2.1.0"}},
      {"InstallEnds without a version",
       [](InstallEventLog& e) { e.InstallEnds("First", 31, ""); },
       {"hit Download/6.ProgramFinsh/First", Step("Installing", 0, "CoreFuncEnd"), "hit Other/InstallTime/31"}},
  };
  // One recorder serves all rows. It is declared before the event log that works on it and is
  // therefore destroyed after it.
  std::unique_ptr<CSingleUserLog> log = OwnRecorder();
  InstallEventLog events(*log);
  for (const Case& c : cases) {
    c.make(events);
    std::vector<std::string> sent;
    // Taking the events has to empty the recorder as well; otherwise the next row would find the
    // events of this one in front of its own.
    for (const UserLogItem& item : log->TakeRecordedEvents()) {
      // The queue itself adds the error report and the flow-error funnel to
      // each flow error.
      const std::string wire = Wire(item);
      // The search looks for "core_func_name=FlowError" with its member name, so the recorder's
      // own "hit Other/FlowError/DL024" stays in the list and only the added funnel documents are
      // left out. This matters for the NotEnoughSpace and FlowError rows.
      if (wire.find("core_func_name=FlowError") == std::string::npos &&
          wire.find("event_category=ErrorReporting") == std::string::npos) {
        sent.push_back(wire);
      }
    }
    // Compares the whole lists, so a missing, extra or swapped event fails the row. EXPECT lets
    // the loop go on, and one run reports every row that differs.
    EXPECT_EQ(sent, c.wire) << c.call;
  }
}

}  // namespace
