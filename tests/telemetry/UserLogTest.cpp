#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "FunnelDocument.h"
#include "SingleUserLog.h"
#include "TelemetryFixture.h"
#include "support/LogCapture.h"
#include "support/RawHttpServer.h"
#include "support/ScopedEnv.h"
#include "support/WaitUntil.h"

namespace {

// Looks at the first entry of actions only, which is where the documents compared here carry their
// event name.
std::string FunnelAction(const std::string& document) {
  return ParseJson(document)["actions"][0]["event_action"].asString();
}

// Counts lines that contain the text, not occurrences: a line holding it twice adds 1.
int CountLines(const LogCapture& capture, const std::string& text) {
  int n = 0;
  for (const auto& line : capture.Lines()) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

}  // namespace

class UserLogTest : public TelemetryTest {
 protected:
  // The short idle poll keeps the tests quick, while the default exit wait of 60000 ms leaves room
  // for all the retries. Events recorded during creation are thrown away, so a test's own events
  // start at index 0.
  std::unique_ptr<CSingleUserLog> Make(int exitWaitMs = 60000, bool withWebLog = true, bool disabled = false) {
    UserLogSettings s;
    s.idlePollMs = 5;
    s.exitWaitMs = exitWaitMs;
    s.disabled = disabled;
    s.withWebLog = withWebLog;
    auto log = CSingleUserLog::CreateStandalone(s);
    log->TakeRecordedEvents();
    return log;
  }
  // Lists requests in the order they arrived. A retried event would show up once per attempt.
  std::vector<std::string> FunnelActionsReceived() const {
    std::vector<std::string> actions;
    for (const auto& r : funnel_.Received(FunnelCollectorStandIn::kPath)) {
      actions.push_back(ParseJson(r.body)["actions"][0]["event_action"].asString());
    }
    return actions;
  }
  // As a fixture member it outlives the log local to a test, and so also catches lines written
  // while that log is being destroyed.
  LogCapture capture_;
};

TEST_F(UserLogTest, FlowErrorsDeriveFunnelEvents) {
  auto log = Make();
  EXPECT_EQ(log->AddUserLog("Other", "FlowError", "DL010", false), 0);
  auto events = log->TakeRecordedEvents();
  // The first flow error of category Other yields four events: the error report, the start of a
  // core function named FlowError at step 0, the error itself as step 1, and the plain event. The
  // plain one has no body, the first three carry funnel documents.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].category + "/" + events[0].action, "ErrorReporting/Error");
  EXPECT_EQ(ParseJson(events[0].body)["actions"][0]["MainErrorType"].asString(), "DL010");
  const Json::Value start = ParseJson(events[1].body)["actions"][0];
  EXPECT_EQ(start["event_action"].asString(), "CoreFuncStart");
  EXPECT_EQ(start["core_func_name"].asString(), "FlowError");
  EXPECT_EQ(start["func_step"].asInt(), 0);
  const Json::Value step = ParseJson(events[2].body)["actions"][0];
  EXPECT_EQ(step["event_action"].asString(), "DL010");
  EXPECT_EQ(step["event_label"].asString(), "null");
  EXPECT_EQ(step["func_step"].asInt(), 1);
  EXPECT_EQ(events[3].category + "/" + events[3].action + "/" + events[3].label, "Other/FlowError/DL010");
  EXPECT_TRUE(events[3].body.empty());

  log->AddUserLog("Other", "FlowError", "DL011", false);
  events = log->TakeRecordedEvents();
  // One event fewer than before, because the function is already started: there is no second
  // CoreFuncStart, and the step counter moves on from 1 to 2.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].action, "Error");
  EXPECT_EQ(ParseJson(events[1].body)["actions"][0]["func_step"].asInt(), 2);
  EXPECT_EQ(events[2].label, "DL011");

  log->AddUserLog("Download", "FlowError", "DL012", false);
  events = log->TakeRecordedEvents();
  ASSERT_EQ(events.size(), 2u);  // not "Other": no ErrorReporting event
  EXPECT_EQ(FunnelAction(events[0].body), "DL012");
  EXPECT_EQ(events[1].category, "Download");

  EXPECT_TRUE(log->WaitThreadForExit());
  // The events with a body went to the funnel in the order of the calls: 3 for DL010, 2 for DL011
  // and 1 for DL012.
  EXPECT_EQ(FunnelActionsReceived(),
            (std::vector<std::string>{"Error", "CoreFuncStart", "DL010", "Error", "DL011", "DL012"}));
  // The plain events, one for each of the three calls. Together with the six above they make up
  // the 4 + 3 + 2 recorded events.
  EXPECT_EQ(ga4_.Count(Ga4CollectStandIn::kPath), 3);
}

TEST_F(UserLogTest, CloseAfterFlowErrorEndsTheFlowErrorFunctionSynchronouslyFirst) {
  auto log = Make();
  log->AddUserLog("Other", "FlowError", "DL023", false);
  // Drops the flow error's own events, so that what is read below comes from the Close call alone.
  log->TakeRecordedEvents();
  EXPECT_EQ(log->AddUserLog("CrashRate", "Close", "", true), 0);
  const auto events = log->TakeRecordedEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(FunnelAction(events[0].body), "CoreFuncEnd");
  EXPECT_EQ(ParseJson(events[0].body)["actions"][0]["core_func_name"].asString(), "FlowError");
  EXPECT_EQ(events[1].action, "Close");
  // Both were delivered before the call returned.
  const auto actions = FunnelActionsReceived();
  // Tests for presence rather than a full list, as the queued events of the DL023 call may still
  // be under way. Waiting for the thread here would hide whether the call itself delivered the end
  // event.
  EXPECT_NE(std::find(actions.begin(), actions.end(), "CoreFuncEnd"), actions.end());
  bool closeHit = false;
  for (const auto& hit : ga4_.Received(Ga4CollectStandIn::kPath)) {
    closeHit |= hit.query.find("ep.qm_action=Close") != std::string::npos;
  }
  EXPECT_TRUE(closeHit);
}

TEST_F(UserLogTest, CloseWithoutFlowErrorSendsNoEndEvent) {
  auto log = Make();
  // No flow error has opened a core function, so there is nothing to end and Close stands alone.
  log->AddUserLog("CrashRate", "Close", "", true);
  const auto events = log->TakeRecordedEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].action, "Close");
}

// What a window exposes to the funnel documents, changeable from the test.
class ChangingWindow : public ITelemetryWindow {
 public:
  std::string ProductVersion() const override { return version; }
  int LanguageId() const override { return language; }
  std::string version = "1.0.0.0";
  int language = 1;
};

// A queued funnel event is built on the delivery thread, after the state has
// moved on: its document must still be the one of the moment of the call.
TEST_F(UserLogTest, QueuedFunnelDocumentsCarryTheStateOfTheCall) {
  // Stalling the collector first lets the Blocker event hold up the delivery thread, which keeps
  // the two events added after it in the queue while the state changes.
  funnel_.Stall(FunnelCollectorStandIn::kPath);
  auto log = Make();
  ChangingWindow window;
  log->SetMainWindow(&window);
  log->SetBaseInfo(61, "Mark Eraser", "http://dl/a.exe", false, 2739);
  log->AddUserLog_funnelEx("Download", "Blocker", "", "", false);
  ASSERT_TRUE(funnel_.WaitForCount(FunnelCollectorStandIn::kPath, 1, 30000));  // the thread is busy

  // A copy, so the later SetBaseInfo calls do not reach it. Both expected documents are built from
  // it while the window still has its first version and language.
  const TelemetryContext atCall = log->Context();
  const std::map<std::string, std::string> fields{{"Download address", "http://dl/a.exe"}, {"AddressType", "1"}};
  log->AddUserLog_funnel("CoreFuncEvent", "Downloading", 2, "Download", "Downloading", "null", false);
  log->AddUserLog_funnelEx("Download", "MDownSuccess", fields, false);
  const std::string wantCore = CoreFuncDocument(atCall, WindowFacts(&window), "CoreFuncEvent", "Downloading", 2,
                                                "Download", "Downloading", "null");
  const std::string wantFields = FieldsDocument(atCall, WindowFacts(&window), "Download", "MDownSuccess", fields);

  // Everything a document reads changes before the thread gets to them.
  window.version = "2.0.0.0";
  window.language = 3;
  log->SetBaseInfo(99, "Other Product", "http://dl/b.exe", true, 1);
  // Taking the window away as well means a document built late could not get its version and
  // language from it.
  log->SetMainWindow(nullptr);
  // Set before the release, so that the queued events meet a collector that accepts them.
  funnel_.Answer(FunnelCollectorStandIn::kPath, 200);
  funnel_.ReleaseStalls();
  EXPECT_TRUE(log->WaitThreadForExit());

  // Keyed by action, so a repeated request for the same event, such as a retried Blocker, merely
  // overwrites its earlier entry.
  std::map<std::string, Json::Value> sent;
  for (const auto& r : funnel_.Received(FunnelCollectorStandIn::kPath)) sent[FunnelAction(r.body)] = ParseJson(r.body);
  ASSERT_EQ(sent.count("Downloading"), 1u);
  ASSERT_EQ(sent.count("MDownSuccess"), 1u);
  const Json::Value& core = sent["Downloading"]["common"];
  EXPECT_EQ(core["product_version"].asString(), "1.0.0.0");
  // Language 1 from the window at the time of the call; the later value 3 must not show. Likewise
  // kit_type 0 below stems from the false given to the first SetBaseInfo, not the later true.
  EXPECT_EQ(core["tools_lang"].asString(), "ja");
  EXPECT_EQ(core["product"].asString(), "Mark Eraser");
  EXPECT_EQ(core["pid"].asInt(), 2739);
  EXPECT_EQ(core["kit_type"].asInt(), 0);
  // The collector's document carries every member of the document of the call.
  for (const auto& [action, text] : {std::pair{"Downloading", wantCore}, std::pair{"MDownSuccess", wantFields}}) {
    const Json::Value want = ParseJson(text);
    EXPECT_EQ(sent[action]["actions"], want["actions"]) << action;
    // The built document is flat, while the one sent keeps everything except actions under common,
    // so members are compared across that level. Members that only the sent document has are not
    // looked at.
    for (const auto& member : want.getMemberNames()) {
      if (member == "actions") continue;
      EXPECT_EQ(sent[action]["common"][member], want[member]) << action << " " << member;
    }
  }
  const auto recorded = log->TakeRecordedEvents();
  // Blocker is at index 0, which puts the two documents of interest at 1 and 2.
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[1].body, wantCore);
  EXPECT_EQ(recorded[2].body, wantFields);
}

TEST_F(UserLogTest, AlwaysFailingCollectorsSeeEachQueuedEventFourTimes) {
  ga4_.Answer(Ga4CollectStandIn::kPath, 200);  // only 204 counts
  funnel_.Answer(FunnelCollectorStandIn::kPath, 500);
  auto log = Make();
  log->AddUserLog("Download", "1.Launch", "", false);
  log->AddUserLog_funnelEx("Download", "ResumUpload", "", "", false);
  EXPECT_TRUE(log->WaitThreadForExit());
  // The first attempt plus three retries, after which the event is dropped.
  EXPECT_EQ(ga4_.Count(Ga4CollectStandIn::kPath), 4);
  EXPECT_EQ(funnel_.Count(FunnelCollectorStandIn::kPath), 4);
  EXPECT_EQ(CountLines(capture_, " send ga4 fail in ga4 queue, retry is max, retcode = -1, Download###1.Launch"), 2);
  // A rejected funnel event gives code 300 here. When queued, its line has nothing in front of the
  // ###, whereas a waited one names its category there.
  EXPECT_EQ(CountLines(capture_, " send funnel fail in funnel queue, retry is max, retcode = 300, ###"), 2);
}

TEST_F(UserLogTest, RetriedEventsGoBehindNewerOnes) {
  ga4_.Stall(Ga4CollectStandIn::kPath);
  auto log = Make();
  log->AddUserLog("Download", "first", "", false);
  ASSERT_TRUE(ga4_.WaitForCount(Ga4CollectStandIn::kPath, 1, 30000));  // in flight
  log->AddUserLog("Download", "second", "", false);
  log->AddUserLog("Download", "third", "", false);
  ga4_.ReleaseStalls();  // from now on every hit fails at once
  EXPECT_TRUE(log->WaitThreadForExit());
  std::string order;
  for (const auto& hit : ga4_.Received(Ga4CollectStandIn::kPath)) {
    const auto at = hit.query.find("qm_action=");
    // 10 is the length of "qm_action=", so this picks the first letter of the action: f, s or t.
    order += hit.query.substr(at + 10, 1);
  }
  // Four attempts for each of three events make 12 letters. A failed event goes to the back of the
  // queue, hence the rotation; retrying on the spot would give ffffsssstttt.
  EXPECT_EQ(order, "fstfstfstfst");
}

TEST_F(UserLogTest, WaitedSendsMakeThreeAttempts) {
  ga4_.Answer(Ga4CollectStandIn::kPath, 500);
  // 204 is success for the GA4 collector but a failure for the funnel, which accepts 200.
  funnel_.Answer(FunnelCollectorStandIn::kPath, 204);
  auto log = Make();
  EXPECT_EQ(log->AddUserLog("Download", "9.StartWindow", "", true), -1);
  // A waited send gives up after three attempts, one fewer than a queued event gets, and hands its
  // last code back to the caller: -1 here, 4 for the funnel below.
  EXPECT_EQ(ga4_.Count(Ga4CollectStandIn::kPath), 3);
  EXPECT_EQ(CountLines(capture_, " send ga4 fail, bWait = true, retry is max, retcode = -1, Download###9.StartWindow"),
            1);
  EXPECT_EQ(log->AddUserLog_funnel("Keypoint", "null", 0, "CorePublicModule", "Close", "null", true), 4);
  EXPECT_EQ(funnel_.Count(FunnelCollectorStandIn::kPath), 3);
  EXPECT_EQ(
      CountLines(capture_, " send funnel fail, bWait = true, retry is max, retcode = 4, CorePublicModule###Close"), 1);
  funnel_.Answer(FunnelCollectorStandIn::kPath, 200);
  EXPECT_EQ(log->AddUserLog_funnelEx("Download", "DownloadSuccess", "", "", true), 0);
}

TEST_F(UserLogTest, SlowCollectorLosesNothing) {
  ga4_.Answer(Ga4CollectStandIn::kPath, 204, "", 30);
  funnel_.Answer(FunnelCollectorStandIn::kPath, 200, "", 30);
  auto log = Make();
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t) {
    // The loop variable is captured by value because it changes while the threads run. The log can
    // be captured by reference since the threads are joined before it goes.
    producers.emplace_back([&log, t] {
      for (int i = 0; i < 5; ++i) {
        log->AddUserLog("Download", "3.Downloading...", std::to_string(t * 10 + i), false);
        log->AddUserLog_funnelEx("Download", "SliceDownloading", "n", std::to_string(t * 10 + i), false);
      }
    });
  }
  // Joined before the exit wait, so that no event is added once the queue is being finished.
  for (auto& p : producers) p.join();
  EXPECT_TRUE(log->WaitThreadForExit());
  // 4 producers times 5 rounds. The exact count also rules out duplicates, which would appear if a
  // slow reply were taken for a failure and retried.
  EXPECT_EQ(ga4_.Count(Ga4CollectStandIn::kPath), 20);
  EXPECT_EQ(funnel_.Count(FunnelCollectorStandIn::kPath), 20);
}

TEST_F(UserLogTest, WaitThreadForExitReturnsAtItsBoundWhenTheCollectorStalls) {
  ga4_.Stall(Ga4CollectStandIn::kPath);
  auto log = Make(/*exitWaitMs=*/100);
  log->AddUserLog("Download", "1.Launch", "", false);
  log->AddUserLog("Download", "2.DownStart", "", false);
  ASSERT_TRUE(ga4_.WaitForCount(Ga4CollectStandIn::kPath, 1, 30000));
  // True although the 100 ms bound cut the wait short, so the result does not tell whether the
  // queue was emptied.
  EXPECT_TRUE(log->WaitThreadForExit());
  EXPECT_EQ(ga4_.Count(Ga4CollectStandIn::kPath), 1);  // the second is still pending
  log.reset();                                         // gives up what is pending and ends the transfer in flight
}

// Collectors that accept and then trickle their replies for ever: after
// BeginExit the waited close events and the queue give up within the close
// budget, not after each send's own limit (40 s, three tries each).
TEST_F(UserLogTest, TricklingCollectorsCannotHoldTheExitPastTheCloseBudget) {
  RawHttpServer collector("HTTP/1.1 204 No Content", "", 0);
  collector.TrickleHeadForEver(2);
  report::Endpoints endpoints = StandInEndpoints(&ga4_, &funnel_, &user_, &geo_);
  endpoints.ga4Collect = collector.Url(Ga4CollectStandIn::kPath);
  endpoints.funnelCollect = collector.Url(FunnelCollectorStandIn::kPath);
  process_.ReportEndpoints(endpoints);
  UserLogSettings s;
  s.idlePollMs = 5;
  s.closeBudgetMs = 500;
  auto log = CSingleUserLog::CreateStandalone(s);
  for (int i = 0; i < 5; ++i) log->AddUserLog("Download", "3.Downloading...", std::to_string(i), false);
  // Makes sure a transfer is already in flight when the exit begins, the case in which a send
  // could hold things up longest.
  ASSERT_TRUE(WaitUntil([&] { return collector.Requests() >= 1; }));

  const auto start = std::chrono::steady_clock::now();
  // Has to precede the two waited events, which would otherwise be free to use their full limits
  // on a server that does not finish its replies.
  log->BeginExit();
  log->AddUserLog("CrashRate", "Close", "close02", true);
  log->AddUserLog_funnel("Keypoint", "Downloading", 0, "CorePublicModule", "Close", "null", true);
  EXPECT_TRUE(log->WaitThreadForExit());
  // Destroyed inside the measured span, because ending the transfer in flight could block here
  // too.
  log.reset();
  const auto took = std::chrono::steady_clock::now() - start;
  // 30 s is far above the 500 ms budget, to allow for a slow machine, yet below the 40 s of a
  // single send, so one send running to its limit fails the test.
  EXPECT_LT(took, std::chrono::seconds(30)) << "a send ran to its own limit";
  EXPECT_EQ(CountLines(capture_, "Telemetry cut off at exit"), 1);
}

TEST_F(UserLogTest, WaitThreadForExitWithCollectorDownDropsAfterTheTries) {
  ga4_.GoDown();
  auto log = Make();
  log->AddUserLog("Download", "1.Launch", "", false);
  EXPECT_TRUE(log->WaitThreadForExit());
  // A collector that cannot be reached gives -3, unlike the -1 of one that answers with the wrong
  // status.
  EXPECT_EQ(CountLines(capture_, "retry is max, retcode = -3, Download###1.Launch"), 2);
}

TEST_F(UserLogTest, DisabledTelemetry) {
  auto log = Make(60000, true, /*disabled=*/true);
  // -99 sets a disabled log apart from a failed send, and queued and waited calls return it alike.
  EXPECT_EQ(log->AddUserLog("Other", "FlowError", "DL010", false), -99);
  EXPECT_EQ(log->AddUserLog("CrashRate", "Close", "", true), -99);
  EXPECT_EQ(log->AddUserLog_funnel("e", "c", 0, "a", "b", "c", false), -99);
  EXPECT_EQ(log->AddUserLog_funnelEx("a", "b", "k", "v", true), -99);
  EXPECT_TRUE(log->WaitThreadForExit());
  EXPECT_TRUE(log->TakeRecordedEvents().empty());
  // Destroying the log first means that a delivery thread, had there been one, could no longer add
  // a request after the count.
  log.reset();
  EXPECT_EQ(user_.Count(UserServiceStandIn::kBaseFile), 0);  // no delivery thread ever ran
}

TEST_F(UserLogTest, WithoutReportingObject) {
  auto log = Make(60000, /*withWebLog=*/false);
  EXPECT_EQ(log->AddUserLog("Download", "1.Launch", "", true), -1);
  EXPECT_EQ(log->AddUserLog_funnelEx("a", "b", "k", "v", true), -1);
  // A queued call reports only that the event was taken, so it returns 0 where the waited one
  // returns -1. The missing request shows up in the count at the end.
  EXPECT_EQ(log->AddUserLog("Download", "1.Launch", "", false), 0);
  EXPECT_TRUE(log->WaitThreadForExit());
  EXPECT_EQ(ga4_.Count(Ga4CollectStandIn::kPath), 0);
}

TEST_F(UserLogTest, DeliveryThreadEstablishesTheIdentityFirst) {
  // No event is added: running the delivery thread is enough to get the user id and guid stored.
  auto log = Make();
  log->WaitThreadForExit();
  EXPECT_EQ(Identity("user_id"), "1001");
  EXPECT_FALSE(Identity("guid").empty());
}

TEST_F(UserLogTest, BaseInfoAndGalogFile) {
  // Set before the paths are made, so that galog.json lands in the scratch folder and no file from
  // an earlier run can make the user look old.
  ScopedEnv state("XDG_STATE_HOME", dir_ / "state");
  ScopedEnv cache("XDG_CACHE_HOME", dir_ / "cache");
  auto log = Make();
  log->UsePaths(ProcessPaths::Make("app_setup"));
  log->SetBaseInfo(54, "Mark Eraser", "http://dl/x_bing_.exe", true, 7);
  EXPECT_TRUE(log->IsNew());
  log->AddUserLog_funnelEx("Download", "DownloadEnvReady", "", "", false);
  const std::string galog = log->Paths().logDir + "/galog.json";
  const Json::Value stored = ParseJson(TempDir::ReadAbsolute(galog));
  EXPECT_TRUE(stored.isMember("version"));
  EXPECT_TRUE(stored.isMember("day"));
  const Json::Value doc = ParseJson(log->TakeRecordedEvents().back().body);
  EXPECT_EQ(doc["is_new"].asInt(), 1);
  EXPECT_EQ(doc["kit_type"].asInt(), 1);
  EXPECT_EQ(doc["pid"].asInt(), 7);
  // By now galog.json exists, so the same call on the same object no longer counts as new.
  log->SetBaseInfo(54, "Mark Eraser", "", true, 7);
  EXPECT_FALSE(log->IsNew());
  // A second object stands for a later start of the program: it has no state of its own yet, so it
  // must learn from the file that the user is known.
  auto laterRun = Make();
  laterRun->UsePaths(ProcessPaths::Make("app_setup"));
  laterRun->SetBaseInfo(54, "Mark Eraser", "", true, 7);
  EXPECT_FALSE(laterRun->IsNew());
}

TEST(TelemetryContext, DerivedTexts) {
  // The id is the text between the last underscore and the last dot of the file name. So
  // x_1.2_abc.exe gives abc, while an underscore in a folder name does not count, and without a
  // dot behind the underscore the id is empty.
  const std::pair<const char*, const char*> ids[] = {
      {"/opt/x/markeraser_setup_277.exe", "277"},
      {"/a/Setup.exe", ""},
      {"/a/b_c", ""},
      {"/a_b/c.d", ""},
      {"x_1.2_abc.exe", "abc"},
      {"/a/x.y_z", ""},
  };
  for (const auto& [path, id] : ids) EXPECT_EQ(CrossEndIdFromPath(path), id) << path;
  std::string language, country;
  SplitUiLanguage("Chinese_Hong Kong SAR", language, country);
  EXPECT_EQ(language + "|" + country, "Chinese|Hong Kong SAR");
  // Without an underscore there is nothing to split and both parts become Unknown. The strings
  // still hold the Chinese result, so this also shows that they are overwritten.
  SplitUiLanguage("0x0417", language, country);
  EXPECT_EQ(language + "|" + country, "Unknown|Unknown");
  EXPECT_EQ(OsText("Debian", true), "Debian 64bit");
  EXPECT_EQ(OsText("Debian", false), "Debian 32bit");
}
