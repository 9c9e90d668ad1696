/*
 * Checks how the test switches are read from a small INI file beside the program. The parser is
 * tried on plain text first; the switches are then tried through real files, with
 * ScopedTestProcess pointing the program at a scratch path and putting the old one back. Their
 * values are held in process-wide state, so a test that rewrites the file has to call LoadSwitches
 * before it sees the change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "TestSettings.h"
#include "platform/Paths.h"
#include "support/ScopedTestProcess.h"
#include "support/TempDir.h"

TEST(TestSettings, ProfileIntReadsLikeThePlatformReader) {
  const std::string ini =
      "; comment\n[Other]\nAutoRun=1\n[ settings ]\r\nautorun = 1 \r\nTestEnv=01\nCrashTest=1x\nNeg=-3\nEmpty=\n";
  // Section and key match without regard to case or surrounding blanks, so "[ settings ]" with a
  // carriage return still opens Settings.
  EXPECT_EQ(testsettings::ReadProfileInt(ini, "Settings", "AutoRun", 0), 1);
  EXPECT_EQ(testsettings::ReadProfileInt(ini, "Settings", "TestEnv", 0), 1);
  // Digits are read up to the first other character, so "1x" gives 1, just as "01" does above.
  EXPECT_EQ(testsettings::ReadProfileInt(ini, "Settings", "CrashTest", 0), 1);
  EXPECT_EQ(testsettings::ReadProfileInt(ini, "Settings", "Neg", 0), -3);
  // A key with nothing after the equals sign gives the default, like a key that is not there.
  EXPECT_EQ(testsettings::ReadProfileInt(ini, "Settings", "Empty", 7), 7);
  EXPECT_EQ(testsettings::ReadProfileInt(ini, "Settings", "Missing", 5), 5);
  EXPECT_EQ(testsettings::ReadProfileInt(ini, "Absent", "AutoRun", 0), 0);
}

TEST(TestSettings, AKeyCountsOnlyWhenExactlyOne) {
  TempDir dir;
  ScopedTestProcess process;
  process.SettingsFile(dir / "qm_downloader.cfg");
  EXPECT_FALSE(IsAutoRun());  // no file: nothing set
  EXPECT_FALSE(IsTestEnv());
  EXPECT_FALSE(IsCrashTest());

  dir.Write("qm_downloader.cfg", "[Settings]\nAutoRun=1\nTestEnv=2\nCrashTest=true\n");
  // The checks above have already read the switches, so the new text needs a reload to count.
  testsettings::LoadSwitches();
  EXPECT_TRUE(IsAutoRun());
  EXPECT_FALSE(IsTestEnv());
  EXPECT_FALSE(IsCrashTest());

  dir.Write("qm_downloader.cfg", "[Settings]\nTestEnv=1\nCrashTest=1\n");
  testsettings::LoadSwitches();
  EXPECT_FALSE(IsAutoRun());
  EXPECT_TRUE(IsTestEnv());
  EXPECT_TRUE(IsCrashTest());
}

// A switch file that others may write (or a link to one) switches nothing.
TEST(TestSettings, OnlyAFileOthersCannotWriteCounts) {
  TempDir dir;
  ScopedTestProcess process;
  process.SettingsFile(dir / "qm_downloader.cfg");
  dir.Write("qm_downloader.cfg", "[Settings]\nAutoRun=1\n");
  // The owner can read the file in each mode, and write permission for the group (0620) or for
  // others (0602) is enough to turn the switch off.
  for (const mode_t mode : {0666, 0620, 0602}) {
    chmod((dir / "qm_downloader.cfg").c_str(), mode);
    testsettings::LoadSwitches();
    EXPECT_FALSE(IsAutoRun()) << std::oct << mode;
  }
  chmod((dir / "qm_downloader.cfg").c_str(), 0644);
  testsettings::LoadSwitches();
  EXPECT_TRUE(IsAutoRun());
  dir.Write("real.cfg", "[Settings]\nAutoRun=1\n");
  std::filesystem::remove(dir / "qm_downloader.cfg");
  // The target holds the same setting, but the configured path is now itself a link, so the switch
  // must stay off.
  std::filesystem::create_symlink(dir / "real.cfg", dir / "qm_downloader.cfg");
  testsettings::LoadSwitches();
  EXPECT_FALSE(IsAutoRun());
}

// The file is read once, by whichever thread asks first; a later change
// counts only once the switches are loaded again.
TEST(TestSettings, SwitchesAreASnapshotUntilLoadedAgain) {
  TempDir dir;
  ScopedTestProcess process;
  dir.Write("qm_downloader.cfg", "[Settings]\nAutoRun=1\n");
  process.SettingsFile(dir / "qm_downloader.cfg");
  std::atomic<int> autoRun{0};
  std::vector<std::thread> threads;
  // No switch is asked for before the threads start, so the four compete for the first read. Each
  // adds one if it sees the switch on.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { autoRun += IsAutoRun() ? 1 : 0; });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(autoRun.load(), 4);

  dir.Write("qm_downloader.cfg", "[Settings]\nTestEnv=1\n");
  EXPECT_TRUE(IsAutoRun());
  EXPECT_FALSE(IsTestEnv());
  testsettings::LoadSwitches();
  EXPECT_FALSE(IsAutoRun());
  EXPECT_TRUE(IsTestEnv());
  std::filesystem::remove(dir / "qm_downloader.cfg");
  EXPECT_TRUE(IsTestEnv());
  process.SettingsFile(dir / "other.cfg");  // another file: read afresh
  EXPECT_FALSE(IsTestEnv());
}

TEST(TestSettings, DefaultFileSitsBesideTheExecutable) {
  const std::string path = testsettings::SettingsFilePath();
  const std::string exe = platform::ExecutablePath();
  // Adding 1 to the position keeps the slash. Were there no slash, npos + 1 would wrap to 0 and
  // leave just the file name.
  EXPECT_EQ(path, exe.substr(0, exe.rfind('/') + 1) + "qm_downloader.cfg");
}
