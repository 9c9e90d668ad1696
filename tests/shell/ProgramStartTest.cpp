// Runs the real qm_downloader in a scratch home under the offscreen platform.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <regex>

#include "platform/InstanceLock.h"
#include "support/RawHttpServer.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/ZipReader.h"
#include "support/ScopedEnv.h"

namespace fs = std::filesystem;

namespace {

// Runs a copy of the real program with its home, state, cache and runtime folders inside a scratch
// folder, so tests neither meet each other's instance lock nor leave logs in the user's home. No
// configuration file is written by SetUp: a test that wants AutoRun has to call SetAutoRun before
// Start.
class ProgramStart : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "run");
    fs::copy_file(QM_DOWNLOADER_EXE, exe());
  }

  std::string exe() const { return dir_ / "bin/qm_downloader"; }
  void SetAutoRun() const { dir_.Write("bin/qm_downloader.cfg", "[Settings]\nAutoRun=1\n"); }

  // Returned by value, so a test can add a variable of its own before starting the program, as the
  // first paint test does.
  std::vector<std::string> Env() const {
    return {"HOME=" + dir_ / "home", "XDG_STATE_HOME=" + dir_ / "state", "XDG_CACHE_HOME=" + dir_ / "cache",
            "XDG_RUNTIME_DIR=" + dir_ / "run", "QT_QPA_PLATFORM=offscreen"};
  }

  // Each process gets its own output file when a test runs two, so that a line can be credited to
  // the right instance.
  Subprocess Start(const std::vector<std::string>& args, const std::string& output) const {
    std::vector<std::string> argv{exe()};
    argv.insert(argv.end(), args.begin(), args.end());
    return Subprocess::Start(argv, Env(), dir_ / output);
  }

  // Waits until the output file holds text (bounded).
  bool WaitForOutput(const std::string& output, const std::string& text) const {
    // Reads the whole file again on each poll, so text written before the call is found as well.
    return WaitUntil([&] { return dir_.Read(output).find(text) != std::string::npos; });
  }

  std::vector<std::string> LogFiles() const {
    std::vector<std::string> files;
    const fs::path logs = dir_ / "state/RARivadurize/logs";
    // Without this check the recursive iterator would throw for a program that never created its
    // log folder; an empty list is the right answer there.
    if (!fs::exists(logs)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(logs)) {
      if (entry.is_regular_file() && entry.path().extension() == ".log") files.push_back(entry.path().string());
    }
    return files;
  }

  TempDir dir_;
};

constexpr int kExitBoundMs = 120000;

}  // namespace

TEST_F(ProgramStart, DebugRunLogsToStandardOutputAndTheLogFile) {
  SetAutoRun();
  Subprocess program = Start({"debug"}, "out.txt");
  // An unattended run installs and retries until it is told to end.
  ASSERT_TRUE(WaitForOutput("out.txt", " Main window created"));
  program.Kill(SIGTERM);
  // SIGTERM is the way these tests close the window, and a status of 0 shows that the normal exit
  // ran. Waiting for the end also means that both outputs are complete when they are read below.
  ASSERT_EQ(program.Wait(kExitBoundMs), 0);
  const std::string out = dir_.Read("out.txt");
  // A matching line starts like "2025-07-01 04:15:09,123--[Thread](77) " and then names the
  // function, the source file and the message in that order. regex_search is used because the
  // output holds other lines too.
  const std::regex line(
      R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3}--\[Thread\]\(\d+\) .*wWinMain.*wWndMain\.cpp Command line: debug)");
  EXPECT_TRUE(std::regex_search(out, line)) << out;
  // The first-paint mark is written only when asked for.
  EXPECT_EQ(out.find("first paint"), std::string::npos);
  const auto files = LogFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::regex name(R"(.*/logs/markeraser_setup/markeraser_setup_\d{17}\.log)");
  EXPECT_TRUE(std::regex_match(files[0], name)) << files[0];
  const std::string log = TempDir::ReadAbsolute(files[0]);
  for (const char* text : {" Command line: debug", " Main window created: QM_UI_Frame_127", " Wait exit 1",
                           " Wait exit 2", " Wait exit 3"}) {
    EXPECT_NE(log.find(text), std::string::npos) << text;
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "cache/RARivadurize/markeraser_setup"));
}

TEST_F(ProgramStart, FirstPaintMarkGivesTheWallClockOfTheWindowsFirstPaint) {
  SetAutoRun();
  // Taken before the start, with its counterpart taken after the exit, so the mark must fall
  // between the two. The system clock is used because the program prints wall clock time, which
  // can be compared across processes.
  const long long before = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  std::vector<std::string> env = Env();
  env.push_back("QM_MARK_FIRST_PAINT=1");
  Subprocess program = Subprocess::Start({exe()}, env, dir_ / "out.txt");
  ASSERT_TRUE(WaitForOutput("out.txt", "first paint "));
  program.Kill(SIGTERM);
  ASSERT_EQ(program.Wait(kExitBoundMs), 0);
  const long long after = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  const std::string out = dir_.Read("out.txt");
  std::smatch mark;
  // The newline belongs to the pattern so that the number is taken whole, with nothing else after
  // it on the line.
  ASSERT_TRUE(std::regex_search(out, mark, std::regex(R"(first paint (\d+)\n)"))) << out;
  const long long at = std::stoll(mark[1].str());
  EXPECT_GE(at, before);
  EXPECT_LE(at, after);
  // Once only, though the window paints again as the download moves.
  EXPECT_EQ(out.find("first paint", out.find("first paint") + 1), std::string::npos);
}

TEST_F(ProgramStart, SecondStartRaisesTheFirstWindowAndLeaves) {
  Subprocess first = Start({}, "first.txt");
  // The first instance must have its window before the second starts; otherwise the second could
  // win the lock, or find no window to raise.
  ASSERT_TRUE(WaitForOutput("first.txt", " Main window created"));
  Subprocess second = Start({}, "second.txt");
  EXPECT_EQ(second.Wait(kExitBoundMs), 0);
  EXPECT_EQ(dir_.Read("second.txt").find(" Main window created"), std::string::npos);
  // A wait, not a plain check: the request crosses from one process to another, and the first may
  // log it after the second has already left.
  EXPECT_TRUE(WaitForOutput("first.txt", " Another instance asked for the window"));
  first.Kill(SIGTERM);  // closes the window: the normal exit sequence runs
  EXPECT_EQ(first.Wait(kExitBoundMs), 0) << dir_.Read("first.txt");
  EXPECT_NE(dir_.Read("first.txt").find(" Wait exit 3"), std::string::npos);
}

// Every collector reached through a "proxy" that accepts and trickles its
// replies for ever (the reporting module's proxy.txt in the current folder):
// a close still ends the process within the close budget, not after each
// send's own limits (minutes).
TEST_F(ProgramStart, CloseWithTricklingCollectorsEndsTheProcessPromptly) {
  RawHttpServer trickler("HTTP/1.1 204 No Content", "", 0);
  trickler.TrickleHeadForEver(2);
  dir_.Write("proxy.txt", trickler.Url(""));
  // Sets the mode to exactly read and write for the owner, whatever the umask gave the new file.
  fs::permissions(dir_ / "proxy.txt", fs::perms::owner_read | fs::perms::owner_write);
  // The shell is there only to change the current folder to the one that holds proxy.txt: "$0" is
  // the scratch folder and "$1" the program. exec replaces the shell, so the SIGTERM sent below
  // reaches the program itself.
  Subprocess program = Subprocess::Start({"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" debug", dir_.path(), exe()},
                                         Env(), dir_ / "out.txt");
  ASSERT_TRUE(WaitForOutput("out.txt", " Main window created"));
  // Closing before any event was under way would measure an ordinary exit, so at least one request
  // must have arrived first.
  ASSERT_TRUE(WaitUntil([&] { return trickler.Requests() >= 1; })) << "no event went to the collectors";
  const auto closed = std::chrono::steady_clock::now();
  program.Kill(SIGTERM);
  // This bound of 120 seconds is well above the 35 seconds checked below, so a slow exit is still
  // timed and printed.
  EXPECT_EQ(program.Wait(kExitBoundMs), 0);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closed);
  std::cout << "exit after a close with trickling collectors: " << took.count() << " ms\n";
  // A waited close event alone would hold the exit for 40 s a try.
  EXPECT_LT(took, std::chrono::seconds(35));
  const std::string out = dir_.Read("out.txt");
  EXPECT_NE(out.find("Telemetry cut off at exit"), std::string::npos) << out;
  EXPECT_NE(out.find(" Wait exit 3"), std::string::npos);
}

TEST_F(ProgramStart, HeldInstanceLockEndsTheStartSilently) {
  // Points the test process at the runtime folder given to the program, so both use the same lock.
  // The lock object lives to the end of the test and is therefore held during both starts.
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir_ / "run");
  platform::InstanceLock lock;
  bool existed = true;
  ASSERT_TRUE(lock.Create("KLM_Downloader_127", existed));
  EXPECT_FALSE(existed);
  Subprocess program = Start({}, "out.txt");
  EXPECT_EQ(program.Wait(kExitBoundMs), 0);
  EXPECT_EQ(dir_.Read("out.txt").find(" Main window created"), std::string::npos);

  // With AutoRun neither the lock nor the window stops a start.
  SetAutoRun();
  Subprocess autoRun = Start({}, "auto.txt");
  EXPECT_TRUE(WaitForOutput("auto.txt", " Main window created"));
  autoRun.Kill(SIGTERM);
  EXPECT_EQ(autoRun.Wait(kExitBoundMs), 0);
}

TEST_F(ProgramStart, AutoRunLetsTwoInstancesRun) {
  SetAutoRun();
  Subprocess first = Start({}, "first.txt");
  ASSERT_TRUE(WaitForOutput("first.txt", " Main window created"));
  Subprocess second = Start({}, "second.txt");
  // The first instance is still running at this point, since neither is told to end before both
  // windows have been seen.
  EXPECT_TRUE(WaitForOutput("second.txt", " Main window created"));
  for (Subprocess* program : {&first, &second}) {
    program->Kill(SIGTERM);
    EXPECT_EQ(program->Wait(kExitBoundMs), 0);
  }
}

TEST_F(ProgramStart, BundleModesPackTheLogWithoutAWindow) {
  // The test build's upload endpoint is a closed port: the archive and the
  // log copy stay in the log folder for inspection.
  const std::string logs = "state/RARivadurize/logs/markeraser_setup/";
  const std::string name = "markeraser_setup_20240101120000123.log";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> entries;
  };
  // Both cases find the same log and dump on disk; only the switch decides whether the dump is
  // packed.
  const Case cases[] = {
      {{"-dmp", name}, {name, name + ".dmp"}},
      {{"-close03", name}, {name}},
  };
  for (const Case& c : cases) {
    // Clears the archive and the log copy of the previous case, without which the count of one zip
    // would fail on the second pass.
    fs::remove_all(dir_ / "state");
    dir_.Write(logs + name, "crashed run\n");
    dir_.Write(logs + name + ".dmp", "MDMP");
    Subprocess program = Start(c.args, "out.txt");
    EXPECT_EQ(program.Wait(kExitBoundMs), 0);
    const std::string out = dir_.Read("out.txt");
    EXPECT_EQ(out.find(" Main window created"), std::string::npos) << out;
    EXPECT_EQ(dir_.Read(logs + name + "_copy.log"), "crashed run\n");
    std::vector<std::string> zips;
    for (const auto& entry : fs::directory_iterator(dir_ / logs)) {
      if (entry.path().extension() == ".zip") zips.push_back(entry.path().string());
    }
    ASSERT_EQ(zips.size(), 1u) << out;
    // regex_match covers the whole name, so the archive on disk must be called by its 17 digits
    // alone, with no stem in front.
    EXPECT_TRUE(std::regex_match(fs::path(zips[0]).filename().string(), std::regex(R"(\d{17}\.zip)")));
    std::vector<ZipEntry> entries;
    ASSERT_TRUE(ReadZip(zips[0], entries));
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    // Compares order as well as content: the log has to come before the dump.
    EXPECT_EQ(names, c.entries);
  }
}
