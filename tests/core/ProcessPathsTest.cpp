/*
 * Builds the log and work folders for one program name, hands them to the log singleton and reads
 * them back. Both XDG variables must point into the scratch folder before Make runs, or the paths
 * would land in the user's own folders.
 */
#include "ProcessPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "SingleUserLog.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

TEST(ProcessPaths, MakePlacesLogAndWorkFoldersAndTheQueueKeepsThem) {
  TempDir dir;
  ScopedEnv state("XDG_STATE_HOME", dir / "state");
  ScopedEnv cache("XDG_CACHE_HOME", dir / "cache");
  const ProcessPaths made = ProcessPaths::Make("app_setup");
  CSingleUserLog* log = CSingleUserLog::GetInstance();
  log->UsePaths(made);
  const ProcessPaths paths = log->Paths();
  EXPECT_EQ(paths.logDir, dir / "state/RARivadurize/logs/app_setup");
  EXPECT_EQ(paths.workDir, dir / "cache/RARivadurize/app_setup");
  EXPECT_TRUE(std::filesystem::is_directory(paths.logDir));
  EXPECT_TRUE(std::filesystem::is_directory(paths.workDir));
  const std::regex file(R"(.*/RARivadurize/logs/app_setup/app_setup_(\d{17})\.log)");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(paths.logFilePath, match, file)) << paths.logFilePath;
  // The file name and startStamp must carry the same stamp.
  EXPECT_EQ(match[1].str(), paths.startStamp);
}
