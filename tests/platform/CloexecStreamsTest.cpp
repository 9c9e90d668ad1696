// Streams the program opens for itself are never inherited by a child: each
// descriptor is close-on-exec while the stream is open, and the streams
// behave as the standard file streams they replace.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/CloexecStreams.h"
#include "support/TempDir.h"

namespace {

// The close-on-exec flag of this process's descriptor open on path; -1 when
// no descriptor is open on it.
int CloexecFlagOf(const std::string& path) {
  const std::string wanted = std::filesystem::canonical(path).string();
  DIR* dir = opendir("/proc/self/fd");
  int flag = -1;
  while (dirent* entry = dir != nullptr ? readdir(dir) : nullptr) {
    char target[PATH_MAX] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0 || wanted != std::string(target, static_cast<std::size_t>(n))) continue;
    flag = (fcntl(std::stoi(entry->d_name), F_GETFD) & FD_CLOEXEC) != 0 ? 1 : 0;
  }
  if (dir != nullptr) closedir(dir);
  return flag;
}

TEST(CloexecStreams, InputFileReadsAndIsNeverInherited) {
  TempDir dir;
  dir.Write("a.txt", std::string("first\0second", 12));
  platform::InputFile in(dir / "a.txt");
  ASSERT_TRUE(in.is_open());
  EXPECT_EQ(CloexecFlagOf(dir / "a.txt"), 1);
  std::string first;
  std::getline(in.stream(), first, '\0');
  EXPECT_EQ(first, "first");
  in.stream().seekg(0, std::ios::end);
  EXPECT_EQ(in.stream().tellg(), 12);

  // A missing file fails as std::ifstream does: every read fails.
  platform::InputFile missing(dir / "none.txt");
  EXPECT_FALSE(missing.is_open());
  EXPECT_FALSE(missing.stream());
  std::string line;
  EXPECT_FALSE(std::getline(missing.stream(), line));
}

TEST(CloexecStreams, AppendFileAppendsToAnExistingFileOnlyAndReportsItsWrites) {
  TempDir dir;
  dir.Write("b.bin", "head");
  {
    platform::AppendFile out(dir / "b.bin");
    ASSERT_TRUE(out.is_open());
    EXPECT_EQ(CloexecFlagOf(dir / "b.bin"), 1);
    out.stream() << "tail";
    EXPECT_TRUE(out.close());
  }
  EXPECT_EQ(dir.Read("b.bin"), "headtail");
  EXPECT_EQ(CloexecFlagOf(dir / "b.bin"), -1) << "closed";

  // Never created, never followed through a symlink.
  platform::AppendFile missing(dir / "none.bin");
  EXPECT_FALSE(missing.is_open());
  EXPECT_FALSE(missing.close());
  EXPECT_FALSE(std::filesystem::exists(dir / "none.bin"));
  std::filesystem::create_symlink(dir / "b.bin", dir / "link.bin");
  platform::AppendFile link(dir / "link.bin");
  EXPECT_FALSE(link.is_open());
}

}  // namespace
