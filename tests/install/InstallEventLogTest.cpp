// Every call of the install worker's recorder, against what the collectors
// receive: GA4 hits as category/action/label, funnel events as the members
// of the document's action (sorted by name). The texts are the wire's own.
#include "InstallEventLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SingleUserLog.h"
#include "support/TelemetryStandIns.h"

namespace {

// Turns a recorded item into one line that can be compared. An empty body marks a hit; otherwise
// the body must be a document with exactly one action, and anything else gives "bad document",
// which matches no expected line. An action with event_type "event" and event_action
// "SliceDownloadStart" becomes "doc event_action=SliceDownloadStart event_type=event".
std::string Wire(const UserLogItem& item) {
  if (item.body.empty()) return "hit " + item.category + "/" + item.action + "/" + item.label;
  const Json::Value doc = ParseJson(item.body);
  if (!doc["actions"].isArray() || doc["actions"].size() != 1) return "bad document";
  const Json::Value& action = doc["actions"][0];
  std::string text = "doc";
  for (const std::string& name : action.getMemberNames()) {
    // toStyledString ends its text with a newline, which the next line takes off: the number 2
    // arrives as "2\n" and is left as "func_step=2". A string goes in without quotes, so the
    // number 2 and the string "2" read the same.
    text += " " + name + "=" + (action[name].isString() ? action[name].asString() : action[name].toStyledString());
    if (!text.empty() && text.back() == '\n') text.pop_back();
  }
  return text;
}

// Builds the line Wire gives for a CoreFuncEvent. The members must stand here in sorted order,
// because that is how Wire lists them; a new member has to go in at its sorted place.
std::string Step(const std::string& function, int step, const std::string& action) {
  return "doc core_func_name=" + function + " event_action=" + action +
         " event_category=Download event_label=null event_type=CoreFuncEvent func_step=" + std::to_string(step);
}

// One row: call just names it in a failure message, make runs it, and wire holds the expected
// lines in sending order.
struct Case {
  const char* call;
  std::function<void(InstallEventLog&)> make;
  std::vector<std::string> wire;
};

// Compares whole lists, so a missing, extra or reordered event fails its row. A call added to
// InstallEventLog needs a row of its own, as nothing here notices its absence.
TEST(InstallEventLog, EveryCallSendsTheEventsTheCollectorsKnow) {
  // Different numbers in one call show which argument goes where: DownloadEnds(12, ..., 13) sends
  // 12 as MDownloadTime and 13 as DownloadTime. Names sort by byte, so those with a capital come
  // before event_action.
  const std::vector<Case> cases = {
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
  UserLogSettings settings;
  settings.withWebLog = false;
  settings.disabled = false;
  std::unique_ptr<CSingleUserLog> log = CSingleUserLog::CreateStandalone(settings);
  // Empties the recorder first, so that the first row is compared with its own events alone.
  log->TakeRecordedEvents();
  InstallEventLog events(*log);
  for (const Case& c : cases) {
    c.make(events);
    std::vector<std::string> sent;
    // Taking the events also clears them, which lets all rows share one recorder.
    for (const UserLogItem& item : log->TakeRecordedEvents()) sent.push_back(Wire(item));
    EXPECT_EQ(sent, c.wire) << c.call;
  }
}

}  // namespace
