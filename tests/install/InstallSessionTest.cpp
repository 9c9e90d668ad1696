// The install session without a window: the steps it tells its view for a
// real attempt against a loopback server and the signed demo setup program,
// the end of the progress wait, the close, and the rules for the product's
// path and the advice link.
#include "InstallSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "EnumErrorCode.h"
#include "SingleUserLog.h"
#include "support/RecordingQueue.h"
#include "support/ScopedEnv.h"
#include "support/ScopedTestProcess.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "support/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPackagePath = "/downloads/extra/markeraser_setup.exe";

// Records the session's steps by name. Like the window, it reports every
// download value it shows; when showsEnd is set, the bar stands at 100 from
// the moment the setup program runs, so its animation has nothing left.
class RecordingView : public IInstallSessionView {
 public:
  void DownloadProgressed(int percent) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      percents_.push_back(percent);
    }
    if (session != nullptr) session->ProgressShown(percent);
  }
  void Verifying() override { Step("Verifying"); }
  void SetupRunning() override {
    if (showsEnd && session != nullptr) session->ProgressShown(100);
    Step("SetupRunning");
  }
  void Installed() override { Step("Installed"); }
  void NotInstaller() override { Step("NotInstaller"); }
  void Failed(InstallFailure reason, int downloadResult) override {
    Step("Failed:" + std::to_string(static_cast<int>(reason)) + ":" + std::to_string(downloadResult));
  }
  void OpenUrl(const std::string& url) override { Step("OpenUrl:" + url); }
  void StartProductRequested() override { Step("StartProductRequested"); }
  void ProductStartFailed() override { Step("ProductStartFailed"); }
  void CloseRequested() override { Step("CloseRequested"); }
  void ReleaseInstanceLock() override { Step("ReleaseInstanceLock"); }

  std::vector<std::string> Steps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
  }
  std::vector<int> Percents() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return percents_;
  }
  bool Saw(const std::string& step) const {
    const auto steps = Steps();
    return std::find(steps.begin(), steps.end(), step) != steps.end();
  }

  InstallSession* session = nullptr;
  bool showsEnd = true;

 private:
  void Step(const std::string& step) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.push_back(step);
  }
  mutable std::mutex mutex_;
  std::vector<std::string> steps_;
  std::vector<int> percents_;
};

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    // The configuration service is nowhere: the embedded items serve.
    process_.RegistryRoot(dir_ / "registry")
        .ConfigService({"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9"});
    log_ = OwnRecorder("markeraser_setup");
    options_.worker.rounds = 1;
    options_.worker.timings.noProgressMs = 30000;
    options_.worker.timings.rangeTimeoutMs = 30000;
    options_.worker.timings.probeTimeoutMs = 30000;
    options_.worker.timings.probeRetryPauseMs = 1;
    options_.worker.timings.networkAlive = [] { return true; };
    options_.worker.setupWaitUnit = std::chrono::milliseconds(100);
    options_.worker.autoRunExitPauseMs = 0;
  }

  // A session over the embedded items of a product whose package is at path.
  std::unique_ptr<InstallSession> Begin(const std::string& path) {
    auto session = std::make_unique<InstallSession>(view_, options_, *log_);
    view_.session = session.get();
    session->Begin({{"Downloader_id", "127"},
                    {"Site_id", "61"},
                    {"Language_id", "1033"},
                    {"Software_name", "Vantor Mark Eraser"},
                    {"Software_version", "1.0.0.0"},
                    {"Process_name", "MarkEraser.exe"},
                    {"Extra_download_url", server_.Url(path)},
                    {"InstallTimeout", "100"},
                    {"NeedStart_flag", "1"},
                    {"Gif_duration", "3"}});
    return session;
  }

  std::string InstallDir() const { return dir_ / "install"; }

  std::vector<std::string> Actions() {
    std::vector<std::string> actions;
    for (const auto& e : log_->TakeRecordedEvents()) {
      if (!e.category.empty()) actions.push_back(e.action + (e.label.empty() ? "" : ":" + e.label));
    }
    return actions;
  }

  void ServeSetup() {
    server_.ServeBytes(kPackagePath,
                       TempDir::ReadAbsolute(std::string(QM_DEMO_PACKAGES_DIR) + "/markeraser_setup.exe"));
  }

  TempDir dir_;
  ScopedEnv state_{"XDG_STATE_HOME", dir_ / "state"};
  ScopedEnv cache_{"XDG_CACHE_HOME", dir_ / "cache"};
  ScopedTestProcess process_;
  TestHttpServer server_;
  std::unique_ptr<CSingleUserLog> log_;
  InstallSessionOptions options_;
  RecordingView view_;
};

}  // namespace

TEST_F(Session, AnAttemptTellsTheViewEachStepInOrderAndAsksForTheProduct) {
  ServeSetup();
  auto session = Begin(kPackagePath);
  session->StartAttempt(InstallDir(), 1033);
  ASSERT_TRUE(WaitUntil([&] { return view_.Saw("StartProductRequested"); })) << ::testing::PrintToString(view_.Steps());
  session->WaitForThreads();
  EXPECT_EQ(view_.Steps(),
            (std::vector<std::string>{"Verifying", "SetupRunning", "Installed", "StartProductRequested"}));
  // A package this small may end before the engine reports a second time.
  const std::vector<int> percents = view_.Percents();
  ASSERT_FALSE(percents.empty());
  EXPECT_LE(percents.back(), InstallSession::kDownloadBand);
  EXPECT_GT(session->PackageSize(), 0);
  EXPECT_TRUE(session->ProgressHasEnded());
  EXPECT_EQ(session->AdviceUrl(), server_.Url(kPackagePath));
  EXPECT_EQ(session->InstallPath(), InstallDir());
  EXPECT_EQ(session->ProductExePath(), "\"" + InstallDir() + "/MarkEraser.exe\"");
  EXPECT_EQ(session->AttemptLabel(), "First");
  const auto actions = Actions();
  EXPECT_EQ(std::count_if(actions.begin(), actions.end(),
                          [](const std::string& a) { return a.rfind("PackageSize:", 0) == 0; }),
            1);
}

TEST_F(Session, AFailedDownloadIsReportedWithItsResultAndNothingElse) {
  server_.ServeBytes(kPackagePath, "", ServeOptions{.errorStatus = 404, .errorBody = "not here"});
  auto session = Begin(kPackagePath);
  session->BeginRetry();
  session->StartAttempt(InstallDir(), 1033);
  ASSERT_TRUE(WaitUntil([&] { return !view_.Steps().empty(); }));
  session->WaitForThreads();
  const auto steps = view_.Steps();
  ASSERT_EQ(steps.size(), 1u) << ::testing::PrintToString(steps);
  EXPECT_EQ(steps[0].rfind("Failed:" + std::to_string(static_cast<int>(InstallFailure::kDownload)) + ":", 0), 0u);
  EXPECT_NE(steps[0], "Failed:0:" + std::to_string(Completed));
  EXPECT_EQ(session->AttemptLabel(), "Retry");
  EXPECT_EQ(session->ProductExePath(), "") << "nothing was installed";
}

// A finished setup program waits for the bar's animation; a close ends that
// wait, and the worker then starts nothing for the user who has gone.
TEST_F(Session, ACloseEndsTheWaitForTheAnimationAndStartsNothing) {
  ServeSetup();
  view_.showsEnd = false;
  auto session = Begin(kPackagePath);
  session->StartAttempt(InstallDir(), 1033);
  ASSERT_TRUE(WaitUntil([&] { return session->SetupHasEnded() && view_.Saw("SetupRunning"); }));
  EXPECT_FALSE(session->ProgressHasEnded()) << "the bar stands below 99";
  EXPECT_FALSE(view_.Saw("Installed"));
  session->Close();
  session->WaitForThreads();
  EXPECT_TRUE(session->ProgressHasEnded());
  EXPECT_FALSE(view_.Saw("StartProductRequested"));
  EXPECT_TRUE(fs::exists(InstallDir() + "/MarkEraser.exe"));
}

// The download fills the bar's first band, and the size is reported once.
TEST_F(Session, DownloadProgressFillsTheFirstBand) {
  auto session = Begin(kPackagePath);
  session->DownloadProgress(0, 0);
  session->DownloadProgress(1 << 20, 2 << 20);
  session->DownloadProgress(2 << 20, 2 << 20);
  EXPECT_EQ(view_.Percents(), (std::vector<int>{42, 85}));
  EXPECT_EQ(session->PackageSize(), 2 << 20);
  const auto actions = Actions();
  EXPECT_EQ(std::count(actions.begin(), actions.end(), "PackageSize:2.00MB"), 1);
}

// The wait for the animation ends on one of three things only.
TEST_F(Session, TheAnimationWaitEndsAtNinetyNineOnAnEndOrOnAClose) {
  struct Case {
    const char* name;
    int shown;
    bool finished;
    bool animationEnded;
    bool closed;
    bool ends;
  };
  const Case cases[] = {
      {"finished at 98", 98, true, false, false, false},
      {"finished at 99", 99, true, false, false, true},
      {"timed out at 100", 100, false, false, false, false},
      {"animation ended", 90, true, true, false, true},
      {"closed", 50, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = Begin(kPackagePath);
    session->ProgressShown(c.shown);
    session->SetupEnded(c.finished);
    if (c.animationEnded) session->ProgressAnimationEnded();
    if (c.closed) session->Close();
    EXPECT_EQ(session->ProgressHasEnded(), c.ends);
  }
}

// Only a bare file name from the record that really lies in the install
// folder is ever started.
TEST(SessionRules, TheProductPathStaysInsideTheInstallFolder) {
  TempDir dir;
  const std::string folder = dir / "install";
  fs::create_directories(folder + "/bin");
  std::ofstream(folder + "/MarkEraser.exe") << "x";
  std::ofstream(folder + "/bin/Nested.exe") << "x";
  std::ofstream(dir / "Outside.exe") << "x";
  fs::create_symlink(dir / "Outside.exe", folder + "/Link.exe");
  struct Case {
    const char* processName;
    int status;
    std::string expected;
  };
  const Case cases[] = {
      {"MarkEraser.exe", CConfigure::kReady, "\"" + folder + "/MarkEraser.exe\""},
      {"Nested.exe", CConfigure::kReady, "\"" + folder + "/bin/Nested.exe\""},
      {"MarkEraser.exe", CConfigure::kNotReady, ""},
      {"../Outside.exe", CConfigure::kReady, ""},
      {"/bin/sh", CConfigure::kReady, ""},
      {"Link.exe", CConfigure::kReady, ""},
      {"", CConfigure::kReady, ""},
  };
  for (const Case& c : cases) {
    CConfigure config{127, 1033, 61};
    config.status = c.status;
    config.Process_name = c.processName;
    EXPECT_EQ(InstallSession::ProductExeIn(" " + folder + " ", config), c.expected) << c.processName;
  }
}

// The advice link: the worker's address, else the first candidate of the
// record's kind, with the channel and package of the program's file name.
TEST(SessionRules, TheAdviceLinkNamesTheChannelAndPackage) {
  CConfigure config{127, 1033, 61};
  config.candidateUrls = {"http://cdn.example.com/p.exe", "http://site.example.com/p.exe"};
  struct Case {
    const char* name;
    std::string workerUrl;
    int downloaderType;
    std::string executable;
    std::string expected;
  };
  const Case cases[] = {
      {"worker's address", "http://w.example.com/p.exe", 2, "/tmp/markeraser_setup_partner.exe",
       "http://w.example.com/p.exe?rnclid=partner&package=markeraser_setup_partner.exe"},
      {"no channel", "http://w.example.com/p.exe", 2, "/tmp/setup", "http://w.example.com/p.exe"},
      {"site candidate", "", 1, "/tmp/a_b", "http://site.example.com/p.exe?rnclid=b&package=a_b"},
      {"cdn candidate", "", 2, "/tmp/setup", "http://cdn.example.com/p.exe"},
      {"no candidate of kind 0", "", 0, "/tmp/a_b.exe", ""},
  };
  for (const Case& c : cases) {
    config.Downloader_type = c.downloaderType;
    EXPECT_EQ(InstallSession::AdviceLink(c.workerUrl, config, c.executable), c.expected) << c.name;
  }
}
