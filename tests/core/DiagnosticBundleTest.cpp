// The bundle's archive: the ZIP writer's entries (method, UTF-8 names, DOS
// times from the files) and the bundle's names and entry order.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>

#include "DiagnosticBundle.h"
#include "platform/ZipArchiveWriter.h"
#include "support/TempDir.h"
#include "support/ZipReader.h"

namespace fs = std::filesystem;

namespace {

// Packs a time the way ZIP stores it, as a 32-bit MS-DOS stamp: years since 1980 from bit 25,
// month from bit 21, day from bit 16, hour from bit 11, minute from bit 5, and the seconds halved
// into the low five bits, so an odd second is lost. Noon on 2024-01-01 gives the fields 44, 1, 1,
// 12, 0 and 0. The fields are local time, so the expected stamp moves with the machine's time zone
// and the writer has to convert in the same way.
std::uint32_t DosDateOf(std::time_t when) {
  tm t{};
  localtime_r(&when, &t);
  return (static_cast<std::uint32_t>(t.tm_year + 1900 - 1980) << 25) |
         (static_cast<std::uint32_t>(t.tm_mon + 1) << 21) | (static_cast<std::uint32_t>(t.tm_mday) << 16) |
         (static_cast<std::uint32_t>(t.tm_hour) << 11) | (static_cast<std::uint32_t>(t.tm_min) << 5) |
         (static_cast<std::uint32_t>(t.tm_sec) / 2);
}

TEST(ZipArchiveWriter, DeflatesOrStoresByKindWithUtf8NamesAndFileTimes) {
  TempDir dir;
  const std::string text(20000, 'a');
  dir.Write("run.log", text);
  dir.Write("old.GZ", "already packed");
  dir.Write("日志.txt", "名字");
  const std::time_t when = 1704110400;  // 2024-01-01 12:00:00 UTC
  for (const char* name : {"run.log", "old.GZ", "日志.txt"}) {
    // The times are set after the writes, since a write would put the current time back and the
    // stamp could not be predicted.
    utimbuf times{when, when};
    ASSERT_EQ(utime((dir / name).c_str(), &times), 0);
  }
  platform::ZipArchiveWriter zip;
  ASSERT_TRUE(zip.Create(dir / "out.zip"));
  EXPECT_TRUE(zip.AddFile("run.log", dir / "run.log"));
  EXPECT_TRUE(zip.AddFile("folder/old.GZ", dir / "old.GZ"));
  EXPECT_TRUE(zip.AddFile("日志.txt", dir / "日志.txt"));
  // A source that does not exist fails its own call but does not spoil the archive: Close still
  // succeeds and the entry count below stays at three.
  EXPECT_FALSE(zip.AddFile("missing", dir / "missing"));
  ASSERT_TRUE(zip.Close());

  std::vector<ZipEntry> entries;
  ASSERT_TRUE(ReadZip(dir / "out.zip", entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "run.log");
  EXPECT_EQ(entries[0].method, 8);
  EXPECT_EQ(entries[0].content, text);
  EXPECT_EQ(entries[1].name, "folder/old.GZ");
  EXPECT_EQ(entries[1].method, 0);
  EXPECT_EQ(entries[2].name, "日志.txt");
  EXPECT_EQ(entries[2].content, "名字");
  for (const auto& entry : entries) {
    EXPECT_NE(entry.flags & (1u << 11), 0u) << entry.name;  // UTF-8 names
    EXPECT_EQ(entry.flags & 1u, 0u) << entry.name;          // no encryption
    EXPECT_EQ(entry.dosDate, DosDateOf(when)) << entry.name;
  }
}

// The suffix of the last path component decides, in either case: "dir.x/a.tgz" counts through its
// .tgz, while "dir.gz/file" has no suffix of its own, "zip" has no dot, and "a.gzip" only begins
// like a listed suffix.
TEST(ZipArchiveWriter, StoredKinds) {
  for (const char* name : {"a.Z", "a.zip", "A.ZOO", "a.arc", "a.lzh", "a.arj", "a.gz", "dir.x/a.tgz"}) {
    EXPECT_TRUE(platform::ZipArchiveWriter::IsStoredKind(name)) << name;
  }
  for (const char* name : {"a.log", "a.dmp", "zip", "dir.gz/file", "a.gzip"}) {
    EXPECT_FALSE(platform::ZipArchiveWriter::IsStoredKind(name)) << name;
  }
}

TEST(DiagnosticBundle, NamesOfTheArchiveAndTheUpload) {
  EXPECT_EQ(BundleArchivePath("/logs/", "20240101120000123"), "/logs/20240101120000123.zip");
  // The upload name keeps the log's name up to and including its last underscore, then adds the
  // bundle's stamp and .zip, so "a_b_c.log" keeps "a_b_". A name without an underscore has nothing
  // to keep and gives an empty string.
  EXPECT_EQ(BundleUploadName("markeraser_setup_20231231235959001.log", "20240101120000123"),
            "markeraser_setup_20240101120000123.zip");
  EXPECT_EQ(BundleUploadName("a_b_c.log", "20240101120000123"), "a_b_20240101120000123.zip");
  EXPECT_EQ(BundleUploadName("plain.log", "20240101120000123"), "");
}

TEST(DiagnosticBundle, EntriesInPackingOrder) {
  TempDir dir;
  const std::string folder = dir.path() + "/";
  // The log is packed under its own name but taken from run_1.log_copy.log. No such copy is made
  // here, so the list names it without checking that it exists.
  dir.Write("run_1.log", "log");
  dir.Write("other.dmp", "d1");
  dir.Write("extra.txt", "x");
  // A directory that matches *.dmp must stay out of the list, which takes files only.
  fs::create_directories(dir / "folder.dmp");
  using Entries = std::vector<std::pair<std::string, std::string>>;
  // Without the run's own dump every *.dmp file of the folder goes in.
  EXPECT_EQ(BundleEntries(folder, "run_1.log", "", true),
            (Entries{{"run_1.log", folder + "run_1.log_copy.log"}, {"other.dmp", folder + "other.dmp"}}));
  // Once the run has its own dump, that one alone is listed and other.dmp drops out. The extra
  // file comes last, under its bare file name.
  dir.Write("run_1.log.dmp", "d2");
  EXPECT_EQ(BundleEntries(folder, "run_1.log", dir / "extra.txt", true),
            (Entries{{"run_1.log", folder + "run_1.log_copy.log"},
                     {"run_1.log.dmp", folder + "run_1.log.dmp"},
                     {"extra.txt", dir / "extra.txt"}}));
  // With the last argument false neither dump is listed, though both are still in the folder, and
  // an extra file that does not exist is left out without an error.
  EXPECT_EQ(BundleEntries(folder, "run_1.log", dir / "missing.txt", false),
            (Entries{{"run_1.log", folder + "run_1.log_copy.log"}}));
}

TEST(DiagnosticBundle, RefusesNamesOutsideTheLogFolder) {
  TempDir dir;
  for (const char* name : {"../escape.log", "/tmp/crash.log", "..", "."}) {
    EXPECT_EQ(UploadDiagnosticBundle(dir.path(), name, "CrashDmp", "", true), -1) << name;
  }
  EXPECT_EQ(UploadDiagnosticBundle("", "run_1.log", "CrashDmp", "", true), -1) << "a run without a log folder";
}

}  // namespace
