// The install worker end to end against loopback servers, with a recording
// window and the real signed demo setup programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "DownLoadImpl.h"
#include "DownloadEventLog.h"
#include "FlowErrors.h"
#include "FuntionImpl.h"
#include "InstallThreadFunc.h"
#include "PackageSignature.h"
#include "SingleUserLog.h"
#include "platform/RegistryStore.h"
#include "support/LogCapture.h"
#include "support/RawHttpServer.h"
#include "support/RecordingQueue.h"
#include "support/RecordingInstallWindow.h"
#include "support/ScopedEnv.h"
#include "support/ScopedTestProcess.h"
#include "support/StandInServer.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/TestCa.h"
#include "support/TestHttpServer.h"
#include "support/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

// The path a test's server answers on. The file the worker saves is named separately, see
// PackageFile().
constexpr const char* kPackagePath = "/downloads/extra/markeraser_setup.exe";

// Reads the package into memory, so that a test can serve, hash, cut or alter the same bytes.
std::string DemoPackage(const std::string& name) {
  return TempDir::ReadAbsolute(std::string(QM_DEMO_PACKAGES_DIR) + "/" + name);
}

// Each test gets a fresh fixture: its own folder, server, options and event recorder. A test
// serves some bytes, builds a window for their URL, calls Run() with options_, then checks the
// return value, the messages the window recorded, the events in log_ and the files on disk. The
// options are plain members, so a test changes a limit or the number of rounds just before Run().
class InstallWorker : public ::testing::Test {
 protected:
  // Points the process at a registry and log paths of this test, then creates log_. The XDG
  // folders are already redirected by then, because the members are constructed before SetUp()
  // runs.
  void SetUp() override {
    process_.RegistryRoot(dir_ / "registry");
    CSingleUserLog::GetInstance()->UsePaths(ProcessPaths::Make("markeraser_setup"));
    // Drains what earlier tests left in the process-wide queue. The happy path later reads this
    // queue to show that nothing of its install landed there, which old events would spoil.
    CSingleUserLog::GetInstance()->TakeRecordedEvents();
    // The worker reports to this test's own recorder, which no other test
    // drains or fills.
    log_ = OwnRecorder("markeraser_setup");
    // Far below the program's limits, yet far above what a loaded machine
    // needs for a loopback transfer: a round that should succeed never times out.
    options_.timings.noProgressMs = 30000;
    options_.timings.rangeTimeoutMs = 30000;
    options_.timings.probeTimeoutMs = 30000;
    // Reports the network as up, so the outcome does not depend on the real connection of the
    // machine.
    options_.timings.networkAlive = [] { return true; };
    // The unit in which config.InstallTimeout is counted: 100 gives ten seconds, and the time-out
    // test's 3 gives 300 ms.
    options_.setupWaitUnit = std::chrono::milliseconds(100);
    options_.autoRunExitPauseMs = 0;
  }

  // A window whose configuration came from the service and points at url.
  std::unique_ptr<RecordingInstallWindow> Window(const std::string& url, const std::string& md5) {
    // The md5 may be empty or wrong on purpose: several tests pass a digest that does not fit the
    // served bytes to reach the mismatch path.
    auto window = RecordingInstallWindow::ServedProduct(url, md5);
    window->config.InstallTimeout = 100;  // waits of 100 ms: ten seconds
    window->installPath = dir_ / "install";
    // The window gets a raw pointer and log_ keeps ownership. That holds because the windows are
    // locals of the test body and are gone before the fixture's members are destroyed.
    window->userLog = log_.get();
    return window;
  }

  // Where the worker stores the package: product name plus version, whatever the URL was. Tests
  // that prepare a download beforehand must write to exactly this path, or the worker would not
  // find it.
  std::string PackageFile() const { return log_->Paths().workDir + "/markeraser_setup_1.0.0.0.exe"; }

  // Returns the recorded events as "action:label", or just "action" when the label is empty, and
  // skips events without a category. For example, action "4.DownFinsh" with label "First" becomes
  // "4.DownFinsh:First". Reading drains the recorder, so a second call returns just what came
  // later; a test with several checks must keep the list.
  std::vector<std::string> Actions() {
    std::vector<std::string> actions;
    for (const auto& e : log_->TakeRecordedEvents()) {
      if (!e.category.empty()) actions.push_back(e.action + (e.label.empty() ? "" : ":" + e.label));
    }
    return actions;
  }

  // The order of these members matters. The folder comes first because the two environment
  // overrides use its path, and they come before process_ so that it is built with them in force.
  // Destruction runs the other way: log_ goes first and the folder last.
  TempDir dir_;
  ScopedEnv state_{"XDG_STATE_HOME", dir_ / "state"};
  ScopedEnv cache_{"XDG_CACHE_HOME", dir_ / "cache"};
  ScopedTestProcess process_;
  TestHttpServer server_;
  InstallWorkerOptions options_;
  std::unique_ptr<CSingleUserLog> log_;
};

bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// The full run: download, md5 and signature check, silent setup, clean-up. The return value 0
// means installed; other tests here show -1 for failure and 1 for a package that is only
// downloaded.
TEST_F(InstallWorker, HappyPathInstallsAndCleansUp) {
  const std::string package = DemoPackage("markeraser_setup.exe");
  server_.ServeBytes(kPackagePath, package);
  auto window = Window(server_.Url(kPackagePath), GetMd5Hex(package));
  EXPECT_EQ(window->Run(options_), 0);
  EXPECT_EQ(window->MessageIds(), (std::vector<int>{kMsgVerifyStart, kMsgInstallStarted, kMsgInstalled}));
  EXPECT_TRUE(fs::exists(dir_ / "install/MarkEraser.exe"));
  // After a successful install the package, its task list (.xml) and its verified marker (.db)
  // must all be gone.
  for (const char* suffix : {"", ".xml", ".db"}) EXPECT_FALSE(fs::exists(PackageFile() + suffix)) << suffix;
  EXPECT_EQ(window->languageWrites, 1);
  EXPECT_TRUE(window->installFinished);
  EXPECT_EQ(window->AdviceUrl(), server_.Url(kPackagePath));
  const auto actions = Actions();
  const std::vector<std::string> steps = {"3.Downloading...:First", "4.DownFinsh:First", "5.ProgramInstall:First",
                                          "6.ProgramFinsh:First", "ProductVersion:1.0.0.0"};
  // Checks order as well as presence. Each search starts at the previous hit, so a step recorded
  // too early is not found. Once one step is missing, "at" stays at the end and the later steps
  // are reported too. Other events may lie in between.
  auto at = actions.begin();
  for (const std::string& step : steps) {
    at = std::find(at, actions.end(), step);
    EXPECT_NE(at, actions.end()) << step << " missing or out of order";
  }
  // DL013 is the code for an md5 mismatch, which must not appear when the digest fits.
  EXPECT_FALSE(Has(actions, "FlowError:DL013"));
  // The download engine reported to the worker's queue too.
  EXPECT_TRUE(std::any_of(actions.begin(), actions.end(),
                          [](const std::string& a) { return a.rfind("SliceDownloading", 0) == 0; }));
  // Nothing of this install reached the process's queue.
  for (const auto& e : CSingleUserLog::GetInstance()->TakeRecordedEvents()) {
    EXPECT_EQ(std::find(steps.begin(), steps.end(), e.action + ":" + e.label), steps.end()) << e.action;
    EXPECT_NE(e.action, "SliceDownloading");
  }
}

// A close means stop. Closed as verification starts: no setup program and no
// start. Closed as the setup program starts: it runs to its end, once, and
// nothing is started or opened after it.
TEST_F(InstallWorker, AWindowClosedDuringVerificationOrSetupStartsNothingNew) {
  const std::string package = DemoPackage("markeraser_setup.exe");
  server_.ServeBytes(kPackagePath, package);
  for (const int closeAt : {kMsgVerifyStart, kMsgInstallStarted}) {
    SCOPED_TRACE(closeAt);
    // Both passes share one install folder. A program left there by an earlier pass would make the
    // checks on MarkEraser.exe meaningless.
    fs::remove_all(dir_ / "install");
    auto window = Window(server_.Url(kPackagePath), GetMd5Hex(package));
    // Asks for the product to be started after the install, so that zero start clicks are the
    // effect of the close and not of the setting.
    window->needStart = 1;
    window->closeAtMessage = closeAt;
    // The result is dropped on purpose: this empties the recorder, so the counts below belong to
    // this pass alone.
    Actions();
    window->Run(options_);
    const auto actions = Actions();
    EXPECT_EQ(window->startClicks, 0);
    EXPECT_TRUE(window->openedUrls.empty());
    const std::vector<int> ids = window->MessageIds();
    // Even when the setup program runs to its end, a closed window is not told that the install
    // finished.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kMsgInstalled), 0);
    if (closeAt == kMsgVerifyStart) {
      EXPECT_FALSE(Has(actions, "5.ProgramInstall:First"));
      EXPECT_FALSE(fs::exists(dir_ / "install/MarkEraser.exe"));
    } else {
      EXPECT_EQ(std::count(actions.begin(), actions.end(), "5.ProgramInstall:First"), 1);
      EXPECT_TRUE(fs::exists(dir_ / "install/MarkEraser.exe")) << "the running setup program was left to finish";
    }
  }
}

// A close during the download stops the transfers at once, even ones a
// stalled server holds open far longer than the test waits, and keeps what
// was downloaded for the next run.
TEST_F(InstallWorker, AWindowClosedDuringTheDownloadStopsItsTransfers) {
  ServeOptions stall;
  // The server sends 64 KiB of the 8 MiB file and then holds the connection open, so the transfer
  // can neither finish nor fail by itself.
  stall.stallAfterBytes = 65536;
  auto server = std::make_unique<TestHttpServer>();  // its end releases held transfers
  server->ServeGenerated(kPackagePath, 8 << 20, stall);
  // Ten minutes for both limits: if the worker ends within the wait below, the close ended it and
  // not a time-out.
  options_.timings.noProgressMs = 600000;
  options_.timings.rangeTimeoutMs = 600000;
  auto window = Window(server->Url(kPackagePath), GeneratedMd5(8 << 20));
  window->needStart = 1;
  window->closeOnProgress = true;
  // Written by the worker thread and polled by the test thread, hence atomic. The window and the
  // recorder are read only after the join.
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    window->Run(options_);
    ended = true;
  });
  const bool endedInTime = WaitUntil([&] { return ended.load(); });
  if (!endedInTime) server.reset();  // release the held transfers so the test can end
  // The join must come before the ASSERT. A failed ASSERT returns from the test, and destroying a
  // thread that is still joinable would terminate the whole test program.
  worker.join();
  ASSERT_TRUE(endedInTime) << "the download went on after the close";
  const std::vector<int> ids = window->MessageIds();
  EXPECT_TRUE(ids.empty()) << "nothing is reported or started for a closed window";
  EXPECT_EQ(window->startClicks, 0);
  const auto actions = Actions();
  EXPECT_FALSE(Has(actions, "5.ProgramInstall:First"));
  // Stopping for a close is not a failed round, so no error code may be recorded for it.
  EXPECT_FALSE(
      std::any_of(actions.begin(), actions.end(), [](const std::string& a) { return a.rfind("FlowError:", 0) == 0; }));
  EXPECT_TRUE(fs::exists(PackageFile() + ".xml")) << "the task list is kept for the next run";
}

TEST_F(InstallWorker, NoServiceUrlEndsWithUrlEmpty) {
  auto window = Window("http://dl.example.com/markeraser_setup.exe", "");
  // With no candidate URL the worker fails at once with result 14, recorded as DL023, and leaves
  // the configuration marked as not ready.
  window->config.candidateUrls.clear();
  EXPECT_EQ(window->Run(options_), -1);
  EXPECT_EQ(window->Messages(), (std::vector<std::pair<int, std::intptr_t>>{{kMsgDownloadFailed, 14}}));
  EXPECT_EQ(window->config.status, CConfigure::kNotReady);
  EXPECT_TRUE(Has(Actions(), "FlowError:DL023"));
}

TEST_F(InstallWorker, EveryRoundFailsAndTheLastResultIsPosted) {
  server_.ServeBytes(kPackagePath, "", ServeOptions{.errorStatus = 404, .errorBody = "not here"});
  auto window = Window(server_.Url(kPackagePath), "");
  // Keeps the pauses between probes tiny, since this test goes through all twelve rounds.
  options_.timings.probeRetryPauseMs = 1;
  LogCapture log;
  EXPECT_EQ(window->Run(options_), -1);
  const auto messages = window->Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, kMsgDownloadFailed);
  const auto actions = Actions();
  // Derives the expected code from the result the window was given. Finding that code twelve times
  // shows that each round recorded its failure, while the window heard of it once.
  const std::string code = FlowErrorOfRound(static_cast<int>(messages[0].second));
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "FlowError:" + code), 12);
  // The log counts retries, not rounds: the first round is no retry, so twelve rounds end at 11.
  EXPECT_NE(log.Text().find(" The Retry Frequency is: 11"), std::string::npos);
}

TEST_F(InstallWorker, VerifiedPackageIsReusedWithoutDownloading) {
  const std::string package = DemoPackage("markeraser_setup.exe");
  server_.ServeBytes(kPackagePath, package);
  const std::string md5 = GetMd5Hex(package);
  // The worker has not run yet, so its folder has to be made before the downloader can write
  // there.
  fs::create_directories(log_->Paths().workDir);
  {
    // Prepares a finished, verified package the way an earlier run would leave it. The inner scope
    // destroys the downloader and its event log before the worker uses the same files.
    DownloadEventLog events(*log_);
    CDownLoadImpl impl(options_.timings, events);
    std::string report;
    ASSERT_EQ(impl.SuperDownloadFile(server_.Url(kPackagePath), PackageFile(), report, true), Completed);
    ASSERT_TRUE(CDownLoadImpl::checkMD5(PackageFile(), md5, "", "1.0.0.0"));
  }
  // The download above made range requests too, so the count is taken after it. An unchanged count
  // after Run() proves that the package was not fetched again.
  const auto rangesBefore = server_.RangesAsked(kPackagePath).size();
  auto window = Window(server_.Url(kPackagePath), md5);
  EXPECT_EQ(window->Run(options_), 0);
  EXPECT_EQ(server_.RangesAsked(kPackagePath).size(), rangesBefore);

  // A marker of another version throws the package away.
  TempDir other;
  other.Write("p.exe", "x");
  other.Write("p.exe.xml", "x");
  other.Write("p.exe.db", "0.9.0.0###" + md5 + "\n");
  ApplyVerifiedMarker(other / "p.exe", window->config);
  for (const char* f : {"p.exe", "p.exe.xml", "p.exe.db"}) EXPECT_FALSE(fs::exists(other / f)) << f;
}

// The signature has the last word: a wrong md5 is recorded as DL013 and reported to the collector,
// but a validly signed package is still installed.
TEST_F(InstallWorker, Md5MismatchWithValidSignatureGoesOn) {
  StandInServer collector;
  collector.Answer("/api/exception/send", 200, "ok");
  ScopedTestProcess process;
  process.ExceptionCollectorHost(collector.Url());
  server_.ServeBytes(kPackagePath, DemoPackage("markeraser_setup.exe"));
  // Has the form of a real digest but belongs to other bytes, so the comparison itself fails.
  auto window = Window(server_.Url(kPackagePath), "0123456789abcdef0123456789abcdef");
  window->config.queryUrl = "https://api.x.com/queryDownloaderV2?LanguageId=1033&SoftWareID=127&SiteID=61";
  EXPECT_EQ(window->Run(options_), 0);
  EXPECT_TRUE(Has(Actions(), "FlowError:DL013"));
  EXPECT_TRUE(fs::exists(dir_ / "install/MarkEraser.exe"));
  const auto reports = collector.Received("/api/exception/send");
  ASSERT_EQ(reports.size(), 1u);
  // The "other" field joins the query URL and the package URL with a comma, both exactly as
  // configured, without percent-encoding.
  EXPECT_EQ(reports[0].body,
            "pid=127&type=2&exception_code=MD5_Check_Fail_Cfg1&other=https://api.x.com/queryDownloaderV2?"
            "LanguageId=1033&SoftWareID=127&SiteID=61," +
                server_.Url(kPackagePath));
}

// The code tells how the md5 check went before the signature failed: DL014 when the digest
// matched, DL015 when it did not. In both cases the setup program must not run.
TEST_F(InstallWorker, BadSignaturesStopBeforeAnythingRuns) {
  const std::string good = DemoPackage("markeraser_setup.exe");
  std::string flipped = good;
  // Changes one bit and keeps the length, so the signature is still there but no longer fits the
  // content.
  flipped[4096] ^= 0x01;
  const std::string unsignedPackage = good.substr(0, good.size() - 4096);  // cut the signature away
  struct Case {
    const char* name;
    std::string bytes;
    bool md5Matches;
    const char* code;
  };
  const Case cases[] = {
      {"one byte flipped", flipped, false, "DL015"},
      {"unsigned, md5 right", unsignedPackage, true, "DL014"},
      {"appended data", good + "tail", false, "DL015"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A path of its own each: the process remembers a URL's length.
    const std::string path = "/case" + std::to_string(++n) + kPackagePath;
    server_.ServeBytes(path, c.bytes);
    // A matching digest is taken from the served bytes themselves, a failing one from the intact
    // package.
    auto window = Window(server_.Url(path), c.md5Matches ? GetMd5Hex(c.bytes) : GetMd5Hex(good));
    EXPECT_EQ(window->Run(options_), -1) << c.name;
    EXPECT_EQ(window->MessageIds(), (std::vector<int>{kMsgVerifyStart, kMsgSignatureFailed})) << c.name;
    EXPECT_TRUE(Has(Actions(), std::string("FlowError:") + c.code)) << c.name;
    EXPECT_FALSE(fs::exists(dir_ / "install/MarkEraser.exe")) << c.name;
    ClearAPPData(PackageFile());  // the next case downloads afresh
  }
}

// The bytes a signed package signs: everything before its signature.
std::string SignedPart(const std::string& package) {
  // Read from the end, a signed package holds 28 closing bytes, 12 bytes of information, the
  // signature, and then the signed content. This works only on a package with that layout, because
  // nothing here checks for it.
  const std::string info = package.substr(package.size() - 28 - 12, 12);
  std::size_t sigSize = 0;
  // The last four information bytes give the signature's length, highest byte first: 00 00 08 1F
  // is 2079. A package of 100000 bytes then has 100000 - 40 - 2079 = 97881 signed bytes. Without
  // the cast, a byte of 0x80 or more could be negative and fill the upper bits with ones.
  for (int i = 8; i < 12; ++i) sigSize = (sigSize << 8) | static_cast<unsigned char>(info[i]);
  return package.substr(0, package.size() - 28 - 12 - sigSize);
}

// Trust in the system's CA store is not enough: the signature must be the publisher's. Both passes
// are refused, and the digest decides only between DL014 and DL015.
TEST_F(InstallWorker, SignatureFromACaTheSystemTrustsIsNotThePublishers) {
  // The demo setup program re-signed with a code-signing certificate that a
  // CA of the system store issued to someone else.
  TestCa publicCa(dir_.path(), "public");
  std::string cert, key, error;
  ASSERT_TRUE(publicCa.IssueCodeSigningCert("vendor", cert, key));
  // OpenSSL takes its default CA file from SSL_CERT_FILE, so this makes the test CA a trusted
  // system one. It must stay set during both runs, otherwise they would fail merely because the CA
  // is unknown.
  const ScopedEnv systemStore("SSL_CERT_FILE", publicCa.CertFile());
  // The old signature is cut off first, so the new one covers the bare content and is the file's
  // only signature.
  dir_.Write("resigned.exe", SignedPart(DemoPackage("markeraser_setup.exe")));
  // Input and output are the same path: the file is signed in place.
  ASSERT_TRUE(signature::SignFile(dir_ / "resigned.exe", key, cert, dir_ / "resigned.exe", error)) << error;
  const std::string resigned = dir_.Read("resigned.exe");
  for (const bool md5Matches : {true, false}) {
    LogCapture log;
    const std::string path = std::string("/public-ca-") + (md5Matches ? "md5" : "nomd5") + kPackagePath;
    server_.ServeBytes(path, resigned);
    auto window = Window(server_.Url(path), md5Matches ? GetMd5Hex(resigned) : GetMd5Hex("other"));
    EXPECT_EQ(window->Run(options_), -1);
    EXPECT_EQ(window->MessageIds(), (std::vector<int>{kMsgVerifyStart, kMsgSignatureFailed}));
    EXPECT_TRUE(Has(Actions(), md5Matches ? "FlowError:DL014" : "FlowError:DL015"));
    // The number is 0x800B0004 read as a signed 32-bit value. The text shows that a signature was
    // found and then rejected, which is different from a package without one.
    EXPECT_NE(
        log.Text().find(" VerifyEmbeddedSignature result is -2146762748, The signature is present, but not trusted."),
        std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "install/MarkEraser.exe"));
    ClearAPPData(PackageFile());
  }
}

TEST_F(InstallWorker, SetupTimeOutAndSetupErrors) {
  const std::string slow = DemoPackage("markeraser_setup_slow.exe");
  server_.ServeBytes(kPackagePath, slow);
  auto window = Window(server_.Url(kPackagePath), GetMd5Hex(slow));
  // Three waits of 100 ms, which the slow setup program outlasts.
  window->config.InstallTimeout = 3;
  EXPECT_EQ(window->Run(options_), -1);
  EXPECT_EQ(window->MessageIds(), (std::vector<int>{kMsgVerifyStart, kMsgInstallStarted, kMsgInstallTimeout}));
  EXPECT_TRUE(Has(Actions(), "FlowError:DL016"));
  // The timed-out setup program is left running by design; end it here.
  EXPECT_EQ(KillChildrenNamed("markeraser_setup_1.0.0.0.exe"), 1);

  const std::string failing = DemoPackage("markeraser_setup_fail.exe");
  server_.ServeBytes(kPackagePath, failing);
  auto second = Window(server_.Url(kPackagePath), GetMd5Hex(failing));
  EXPECT_EQ(second->Run(options_), 0);  // an error exit counts as finished
  EXPECT_EQ(second->MessageIds().back(), kMsgInstalled);
}

// The return value 1 sets this apart from installed (0) and failed (-1). The single message shows
// that neither verification nor setup began.
TEST_F(InstallWorker, NonInstallerPackageIsOnlyDownloaded) {
  server_.ServeBytes("/downloads/extra/markeraser.zip", std::string(2 << 20, 'z'));
  auto window = Window(server_.Url("/downloads/extra/markeraser.zip"), "");
  EXPECT_EQ(window->Run(options_), 1);
  EXPECT_EQ(window->MessageIds(), (std::vector<int>{kMsgNotInstaller}));
}

TEST_F(InstallWorker, LegacySystemsFallBackWhenThePackageIsGone) {
  // "/old_vtwin.exe" is not served at all: every request gets 404.
  server_.ServeBytes(kPackagePath, "", ServeOptions{.errorStatus = 404, .errorBody = "gone"});
  auto window = Window(server_.Url(kPackagePath), "");
  // Replaces the served URL by one that gives 404. The address passed to Window() is then what the
  // worker must switch to.
  window->config.candidateUrls = {server_.Url("/old_vtwin.exe")};
  options_.osVersion = 8.0f;
  options_.rounds = 1;
  LogCapture log;
  // The result is not checked: the fallback address answers 404 as well, and only the switch to it
  // matters, in the log and in the advice URL.
  window->Run(options_);
  EXPECT_NE(log.Text().find(" UrlUsed change to: " + server_.Url(kPackagePath)), std::string::npos) << log.Text();
  EXPECT_EQ(window->AdviceUrl(), server_.Url(kPackagePath));
}

TEST_F(InstallWorker, EmbeddedConfigurationDownloadsAfreshWithoutMd5) {
  const std::string package = DemoPackage("markeraser_setup.exe");
  server_.ServeBytes(kPackagePath, package);
  // This digest can fit no file. The run succeeds without DL013, which shows that the md5 is not
  // checked for an embedded configuration.
  auto window = Window(server_.Url(kPackagePath), "not the digest");
  window->config.source = CConfigure::kFromFile;
  // A complete package with a matching marker is still thrown away.
  fs::create_directories(log_->Paths().workDir);
  {
    DownloadEventLog events(*log_);
    CDownLoadImpl impl(options_.timings, events);
    std::string report;
    ASSERT_EQ(impl.SuperDownloadFile(server_.Url(kPackagePath), PackageFile(), report, true), Completed);
  }
  const auto rangesBefore = server_.RangesAsked(kPackagePath).size();
  LogCapture log;
  EXPECT_EQ(window->Run(options_), 0);
  // More range requests than before Run() mean that the complete package on disk was not reused.
  EXPECT_GT(server_.RangesAsked(kPackagePath).size(), rangesBefore);
  EXPECT_NE(log.Text().find(" Configure Load From File, clearAppData Before Download! "), std::string::npos);
  EXPECT_FALSE(Has(Actions(), "FlowError:DL013"));
}

TEST_F(InstallWorker, SuccessInTheThirdRoundAfterTwoFailedOnes) {
  const std::string package = DemoPackage("markeraser_setup.exe");
  // Answers 500 until the recovery thread replaces the options, so the first two rounds must fail.
  server_.ServeBytes(kPackagePath, package, ServeOptions{.errorStatus = 500, .errorBody = "busy"});
  auto window = Window(server_.Url(kPackagePath), GetMd5Hex(package));
  options_.timings.noProgressMs = 2500;  // ends each failing round
  options_.timings.retryPauseMs = 50;
  LogCapture log;
  // The server recovers once the third round has begun.
  std::atomic<bool> done{false};
  std::thread recovery([&] {
    // Also stops waiting when "done" is set, so a run that ends before its third round does not
    // keep the join below waiting for a log line that will not come.
    WaitUntil([&] { return done || log.Text().find(" Tasks info, round begin, current = 3") != std::string::npos; });
    server_.SetOptions(kPackagePath, ServeOptions{});
  });
  const int result = window->Run(options_);
  done = true;
  recovery.join();
  EXPECT_EQ(result, 0);
  // Two retries mean success in the third round. The comma in the text is the full-width one, and
  // the search needs it exactly so.
  EXPECT_NE(log.Text().find("Success，The Retry Frequency is: 2"), std::string::npos);
  const auto actions = Actions();
  // One error for each failed round, whatever its code, and none for the round that succeeded.
  EXPECT_EQ(
      std::count_if(actions.begin(), actions.end(), [](const std::string& a) { return a.rfind("FlowError:", 0) == 0; }),
      2);
}

// For a package of N bytes the probe learns N, while the range replies claim N + 1. After two
// rounds with that result the worker stops, although more rounds are allowed.
TEST_F(InstallWorker, ServerWhoseLengthKeepsChangingIsGivenUpAfterTwoRounds) {
  const std::string package = DemoPackage("markeraser_setup.exe");
  // Every range reply claims another total than the probe learnt.
  server_.ServeBytes(kPackagePath, package,
                     ServeOptions{.claimedTotal = static_cast<std::int64_t>(package.size()) + 1});
  auto window = Window(server_.Url(kPackagePath), GetMd5Hex(package));
  LogCapture log;
  EXPECT_EQ(window->Run(options_), -1);
  EXPECT_NE(log.Text().find(" Tasks info, round begin, current = 2"), std::string::npos);
  EXPECT_EQ(log.Text().find(" Tasks info, round begin, current = 3"), std::string::npos);
  EXPECT_EQ(window->Messages(), (std::vector<std::pair<int, std::intptr_t>>{{kMsgDownloadFailed, RemoteChanged}}));
  const auto actions = Actions();
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "FlowError:DL017"), 2);
  // Limits the GET and HEAD requests of both rounds together, so that a changing length cannot set
  // off a flood of retries.
  EXPECT_LE(server_.GetCount(kPackagePath) + server_.HeadCount(kPackagePath), 80);
}

// A server that trickles its headers for ever makes no progress in any
// round: the install gives up once nothing arrived for its stall limit
// instead of spending all twelve rounds.
TEST_F(InstallWorker, NoProgressAcrossRoundsEndsTheInstallAtItsStallLimit) {
  // The head has no closing blank line, so the client never sees the end of the headers and cannot
  // learn the length.
  RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 1048576", "", 0);
  server.TrickleHeadForEver(400);
  auto window = Window(server.Url("/markeraser_setup.exe"), "");
  options_.timings.probeTimeoutMs = 1500;
  options_.timings.probeBudgetMs = 1000;
  // One round of about 1.5 s stays below this limit, while two take at least 3 s and pass it.
  options_.timings.installStallMs = 2500;
  LogCapture log;
  EXPECT_EQ(window->Run(options_), -1);
  EXPECT_NE(log.Text().find("no download progress for"), std::string::npos);
  // Each round probes at least 1.5 s: the limit ends the install after two.
  EXPECT_EQ(log.Text().find(" Tasks info, round begin, current = 3"), std::string::npos);
  // The window gets the result of the failed length probe; the stall limit has no result code of
  // its own here.
  EXPECT_EQ(window->Messages(), (std::vector<std::pair<int, std::intptr_t>>{{kMsgDownloadFailed, GetLengthFailed}}));
}

TEST_F(InstallWorker, RedirectLoopSendsItsExceptionReportEachRound) {
  StandInServer collector;
  collector.Answer("/api/exception/send", 200, "ok");
  ScopedTestProcess process;
  process.ExceptionCollectorHost(collector.Url());
  // The two paths redirect to each other, so following them never reaches a file and ends at the
  // redirect limit.
  server_.Redirect("/loop/a.exe", "/loop/b.exe");
  server_.Redirect("/loop/b.exe", "/loop/a.exe");
  auto window = Window(server_.Url("/loop/a.exe"), "");
  window->config.queryUrl = "https://api.x.com/queryDownloaderV2?LanguageId=1033";
  // Two rounds are enough to show that the error code and the report come once per round and not
  // once per install.
  options_.rounds = 2;
  options_.timings.probeRetryPauseMs = 1;
  EXPECT_EQ(window->Run(options_), -1);
  EXPECT_EQ(window->Messages(), (std::vector<std::pair<int, std::intptr_t>>{{kMsgDownloadFailed, TooManyRedirects}}));
  const auto actions = Actions();
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "FlowError:DL022"), 2);
  const auto reports = collector.Received("/api/exception/send");
  ASSERT_EQ(reports.size(), 2u);
  // The report names the URL the download began with, /loop/a.exe, after the query URL and a
  // comma.
  EXPECT_EQ(reports[0].body,
            "pid=127&type=2&exception_code=Url_Too_Many_Redirects&other="
            "https://api.x.com/queryDownloaderV2?LanguageId=1033," +
                server_.Url("/loop/a.exe"));
}
