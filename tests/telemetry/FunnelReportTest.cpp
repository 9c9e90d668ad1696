#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CollectorDocument.h"
#include "FunnelDocument.h"
#include "Guid.h"
#include "ReportText.h"
#include "TelemetryFixture.h"
#include "WebLog.h"
#include "platform/Paths.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"

namespace {

// Gives WindowFacts fixed answers: language id 2 has to come out as "zh-cn" and the version text
// unchanged.
class FakeWindow : public ITelemetryWindow {
 public:
  std::string ProductVersion() const override { return "5.1.0"; }
  int LanguageId() const override { return 2; }
};

// The document tests look for these values under other names: crossEndId comes out as rnclid,
// mainPid as pid, and the two flags as the number 1 in is_new and kit_type.
TelemetryContext SampleContext() {
  TelemetryContext c;
  c.toolsVersion = "1.2.3.4";
  c.crossEndId = "abc";
  c.productName = "Mark Eraser";
  c.mainPid = 7;
  c.isNew = true;
  c.kitFlag = true;
  return c;
}

}  // namespace

TEST(FunnelDocument, CoreFunctionForm) {
  FakeWindow window;
  const Json::Value doc = ParseJson(CoreFuncDocument(SampleContext(), WindowFacts(&window), "CoreFuncEvent",
                                                     "Downloading", 2, "Download", "Downloading", "null"));
  EXPECT_EQ(doc["is_new"].asInt(), 1);
  EXPECT_EQ(doc["brand"].asString(), "PC");
  EXPECT_EQ(doc["product_version"].asString(), "5.1.0");
  EXPECT_EQ(doc["tools_lang"].asString(), "zh-cn");
  EXPECT_EQ(doc["rnclid"].asString(), "abc");
  EXPECT_EQ(doc["source_type"].asString(), "downloader");
  EXPECT_EQ(doc["kit_type"].asInt(), 1);
  EXPECT_EQ(doc["pid"].asInt(), 7);
  ASSERT_EQ(doc["actions"].size(), 1u);
  const Json::Value& a = doc["actions"][0];
  EXPECT_EQ(a["event_type"].asString(), "CoreFuncEvent");
  EXPECT_EQ(a["core_func_name"].asString(), "Downloading");
  EXPECT_EQ(a["func_step"].asInt(), 2);
  // The label is the four-letter text "null"; a JSON null would read as "" here and fail.
  EXPECT_EQ(a["event_label"].asString(), "null");
}

TEST(FunnelDocument, StyledWithTabsSortedKeysAndFinalLineBreak) {
  // Empty event type and function name select the plain form: event_type falls back to "event",
  // and core_func_name and func_step are left out altogether.
  const std::string text = CoreFuncDocument(SampleContext(), {}, "", "", 0, "c", "a", "l");
  EXPECT_EQ(text.substr(0, 3), "{\n\t");
  EXPECT_EQ(text.back(), '\n');
  // The keys come sorted by name, so "actions" stands before "brand". If "actions" were missing,
  // find would give npos, the largest value, and the check would fail too.
  EXPECT_LT(text.find("\"actions\""), text.find("\"brand\""));
  const Json::Value a = ParseJson(text)["actions"][0];
  EXPECT_EQ(a["event_type"].asString(), "event");
  EXPECT_FALSE(a.isMember("core_func_name"));
  EXPECT_FALSE(a.isMember("func_step"));
}

TEST(FunnelDocument, WithoutMainWindowVersionAndLanguageAreEmpty) {
  const Json::Value doc = ParseJson(FieldsDocument(SampleContext(), WindowFacts(nullptr), "c", "a", {}));
  EXPECT_EQ(doc["product_version"].asString(), "");
  EXPECT_EQ(doc["tools_lang"].asString(), "");
}

TEST(FunnelDocument, FieldsFormSkipsEmptyKeysAndLetsFieldsReplaceMembers) {
  // The extra fields go in after the standard members, so "Other" replaces the action given as an
  // argument, and the pair with the empty key is dropped.
  const Json::Value a =
      ParseJson(FieldsDocument(SampleContext(), {}, "Download", "Use download address",
                               {{"", "x"}, {"event_action", "Other"}, {"AddressType", "2"}}))["actions"][0];
  EXPECT_EQ(a["event_action"].asString(), "Other");
  EXPECT_EQ(a["AddressType"].asString(), "2");
  EXPECT_EQ(a["event_type"].asString(), "event");
  // The four are event_type, event_category, event_action and AddressType; the plain form with
  // fields has no event_label.
  EXPECT_EQ(a.size(), 4u);
}

TEST(FunnelDocument, LanguageCodes) {
  // Ids outside the table, here 20 and -1, fall back to "en", the same code as id 0.
  const std::pair<int, const char*> cases[] = {{0, "en"}, {1, "ja"}, {10, "zh-tw"}, {19, "cz"}, {20, "en"}, {-1, "en"}};
  for (const auto& [id, code] : cases) EXPECT_EQ(FunnelLanguageCode(id), code) << id;
}

TEST(CollectorDocument, ExampleWithOnlyIsNewAndPid) {
  // The input parser accepts a comment inside the JSON text.
  const Json::Value input = report::ParseInputDocument("{\"is_new\": 1, /* c */ \"pid\": 7}");
  const Json::Value doc = report::BuildCollectorDocument(input, {"u", "s", "Linux x64", 42});
  const Json::Value& c = doc["common"];
  EXPECT_EQ(c["is_new"].asInt(), 1);
  EXPECT_EQ(c["pid"].asInt(), 7);
  // "Win" is fixed by the builder, while os_version carries the host text that was passed in.
  EXPECT_EQ(c["os"].asString(), "Win");
  EXPECT_EQ(c["os_version"].asString(), "Linux x64");
  // asString gives "" for a JSON null as well, so isString is asked first to make sure that the
  // member is an empty text.
  EXPECT_TRUE(c["brand"].isString() && c["brand"].asString().empty());
  EXPECT_TRUE(c["mac"].isString() && c["mac"].asString().empty());
  EXPECT_TRUE(c["user_id"].isNull());
  // Reading an absent member also gives null; only isMember shows that user_id is present with the
  // value null. The same pair of checks follows for actions.
  EXPECT_TRUE(c.isMember("user_id"));
  EXPECT_FALSE(doc.isMember("start"));
  EXPECT_FALSE(doc.isMember("monitor"));
  EXPECT_TRUE(doc.isMember("actions"));
  EXPECT_TRUE(doc["actions"].isNull());
  EXPECT_EQ(doc["ts"].asInt64(), 42);
}

TEST(CollectorDocument, EntryAndMonitorAppearOnlyWhenGiven) {
  const Json::Value input = report::ParseInputDocument(
      R"({"entry": "e1", "monitor_type": "crash", "monitor_sub_pid": 9, "actions": [1]})");
  const Json::Value doc = report::BuildCollectorDocument(input, {});
  EXPECT_EQ(doc["start"]["entry"].asString(), "e1");
  EXPECT_EQ(doc["monitor"]["monitor_type"].asString(), "crash");
  // The flat monitor_sub_pid of the input ends up nested as monitor.param.ext.pid.
  EXPECT_EQ(doc["monitor"]["param"]["ext"]["pid"].asInt(), 9);
  EXPECT_EQ(doc["monitor"]["param"]["start_time"].asInt64(), 0);
  EXPECT_EQ(doc["actions"][0].asInt(), 1);
}

TEST(CollectorDocument, UnparsableInputGivesDefaults) {
  // The last two texts are valid JSON but not objects. jsoncpp does not allow a lookup by name on
  // an array or a string, so they have to end in the same defaults as broken text.
  for (const char* text : {"", "{not json", "[1,2]", "\"text\""}) {
    const Json::Value doc = report::BuildCollectorDocument(report::ParseInputDocument(text), {});
    EXPECT_EQ(doc["common"]["pid"].asInt(), 0) << text;
    EXPECT_TRUE(doc["actions"].isNull()) << text;
  }
}

TEST(Guid, TextForms) {
  report::Guid g{0x0A0B0C0D, 0xABCD, 0xEF12, {1, 2, 3, 4, 5, 6, 0xAB, 0xCD}};
  EXPECT_EQ(report::FormatUserGuid(g), "0A0B0C0D-ABCD-EF12-0102-03040506ABCD");
  // The session form has no hyphens and is 8+4+4+16 = 32 characters long. Its third group alone is
  // in lower case, EF12 becoming "ef12", and that mix is part of the expected text.
  EXPECT_EQ(report::FormatSessionGuid(g), "0A0B0C0DABCDef12010203040506ABCD");
}

class SoftDataReportTest : public TelemetryTest {
 protected:
  WebLog MakeWebLog() { return WebLog(report::CurrentEndpoints(), report::CurrentHost(), dir_.path()); }
};

TEST_F(SoftDataReportTest, ResultIsStatusMinus200) {
  // Only status 200 gives 0; another success status such as 204 still comes out as 4.
  const std::pair<int, int> cases[] = {{200, 0}, {204, 4}, {500, 300}};
  for (const auto& [status, expected] : cases) {
    funnel_.Answer(FunnelCollectorStandIn::kPath, status);
    WebLog log = MakeWebLog();
    EXPECT_EQ(log.SoftDataReport("{}"), expected) << status;
  }
  // Without a server there is no status to subtract from, so the test asks only for a positive
  // result.
  funnel_.GoDown();
  WebLog log = MakeWebLog();
  EXPECT_GT(log.SoftDataReport("{}"), 0);
}

TEST_F(SoftDataReportTest, PostsTheCollectorDocument) {
  WebLog log = MakeWebLog();
  ASSERT_EQ(log.SoftDataReport("{\"is_new\": 1, \"pid\": 7}"), 0);
  const auto posts = funnel_.Received(FunnelCollectorStandIn::kPath);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].headers.find("Content-Type")->second, "application/json; charset=utf-8");
  const Json::Value doc = ParseJson(posts[0].body);
  EXPECT_EQ(doc["common"]["pid"].asInt(), 7);
  EXPECT_EQ(doc["common"]["session_id"].asString().size(), 32u);
  const std::string uuid = platform::SystemFacts().RootFsUuid();
  // The uid is the MD5 of the root file system's UUID. A machine without one sends an empty uid,
  // not the hash of an empty text.
  EXPECT_EQ(doc["common"]["uid"].asString(), uuid.empty() ? "" : GetMd5Hex(uuid));
}

TEST_F(SoftDataReportTest, TestFileSwitchesToTheTestCollector) {
  dir_.Write("test", "");
  // Sets the mode explicitly so that the outcome does not hang on the umask; a group-writable file
  // would not count.
  chmod((dir_ / "test").c_str(), 0600);
  // One WebLog makes both posts, which shows that the "test" file is looked at again for every
  // report and not just at construction.
  WebLog log = MakeWebLog();
  ASSERT_EQ(log.SoftDataReport("{}"), 0);
  EXPECT_EQ(funnel_.Count(FunnelCollectorStandIn::kTestPath), 1);
  EXPECT_EQ(funnel_.Count(FunnelCollectorStandIn::kPath), 0);
  // A "test" file anyone may write (as another user's in /tmp could be) switches nothing.
  chmod((dir_ / "test").c_str(), 0666);
  ASSERT_EQ(log.SoftDataReport("{}"), 0);
  EXPECT_EQ(funnel_.Count(FunnelCollectorStandIn::kPath), 1);
}

// "proxy.txt" and "test" sit in the current folder, which may be shared:
// only the user's (or root's) own regular file that no one else may write
// counts; links, folders and group- or world-writable files do not.
TEST(OwnFiles, OnlyTheUsersOwnFilesThatOthersCannotWriteCount) {
  TempDir dir;
  dir.Write("target", "http://127.0.0.1:3128\n");
  struct Case {
    const char* name;
    mode_t mode;
    bool link;
    bool counts;
  } cases[] = {{"private", 0600, false, true},        {"readable by all", 0644, false, true},
               {"group-writable", 0620, false, false}, {"world-writable", 0602, false, false},
               {"a link to an own file", 0600, true, false}};
  for (const Case& c : cases) {
    const std::string path = dir / "proxy.txt";
    // Each round needs a free path, since create_symlink and copy_file both fail on an existing
    // one. For a link, remove takes away the link and leaves its target.
    std::filesystem::remove(path);
    // In the link case the target gets mode 0600 and would count by itself, so the link is the
    // only reason for refusal.
    chmod((dir / "target").c_str(), c.mode);
    if (c.link) {
      std::filesystem::create_symlink(dir / "target", path);
    } else {
      std::filesystem::copy_file(dir / "target", path);
      chmod(path.c_str(), c.mode);
    }
    EXPECT_EQ(report::OwnFileExists(path), c.counts) << c.name;
    // The word comes back without the line break of the file, and a file that does not count reads
    // as "".
    EXPECT_EQ(report::ProxyWordFromFile(path), c.counts ? "http://127.0.0.1:3128" : "") << c.name;
  }
  std::filesystem::create_directory(dir / "folder");
  EXPECT_FALSE(report::OwnFileExists(dir / "folder"));
  EXPECT_FALSE(report::OwnFileExists(dir / "missing"));
}

// Run as a child process: posts one report to the collector named by the
// environment, so that the parent can compare ids across processes.
TEST(SessionProbe, PostOneReport) {
  const char* collector = std::getenv("QM_PROBE_COLLECTOR");
  if (collector == nullptr) GTEST_SKIP() << "only as a child of SessionIdsDifferPerProcess";
  report::Endpoints e = report::BuildEndpoints();
  e.funnelCollect = collector;
  ScopedTestProcess process;
  process.ReportHost(ProgramReportHost());
  // This folder holds neither a "test" nor a proxy file, so the report goes to the collector set
  // above.
  WebLog log(e, report::CurrentHost(), "/nonexistent");
  EXPECT_EQ(log.SoftDataReport("{}"), 0);
}

TEST_F(SoftDataReportTest, SessionIdsSharedInAProcessAndDifferentAcrossProcesses) {
  WebLog first = MakeWebLog();
  WebLog second = MakeWebLog();
  ASSERT_EQ(first.SoftDataReport("{}"), 0);
  ASSERT_EQ(second.SoftDataReport("{}"), 0);
  const std::string exe = platform::ExecutablePath();
  for (int child = 0; child < 2; ++child) {
    // The filter keeps the child to the probe; without it the child would run this test too and
    // start children of its own.
    Subprocess p = Subprocess::Start({exe, "--gtest_filter=SessionProbe.PostOneReport"},
                                     {"QM_PROBE_COLLECTOR=" + funnel_.Url(FunnelCollectorStandIn::kPath)},
                                     dir_ / ("child" + std::to_string(child) + ".out"));
    // Waiting before the next start fixes the order of the posts: 0 and 1 come from this process,
    // 2 from the first child, 3 from the second.
    ASSERT_EQ(p.Wait(30000), 0);
  }
  const auto posts = funnel_.Received(FunnelCollectorStandIn::kPath);
  // A child that skipped its probe would also exit with 0, so the count of two own posts plus two
  // from children proves that both really reported.
  ASSERT_EQ(posts.size(), 4u);
  std::vector<Json::Value> common;
  for (const auto& post : posts) common.push_back(ParseJson(post.body)["common"]);
  EXPECT_EQ(common[0]["session_id"], common[1]["session_id"]);
  EXPECT_NE(common[1]["session_id"], common[2]["session_id"]);
  EXPECT_NE(common[2]["session_id"], common[3]["session_id"]);
  // The uid comes from the machine and not from the process, so it is the same in all four posts.
  for (const auto& c : common) EXPECT_EQ(c["uid"], common[0]["uid"]);
}
