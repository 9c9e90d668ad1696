// One worker step (a ranged GET of a task's remaining bytes) against a real
// loopback server, on a real package file.
#include <gtest/gtest.h>

#include <cstdio>

#include "CDownloadThread.h"
#include "CLibcurlTool.h"
#include "CTask.h"
#include "EngineFixture.h"
#include "support/TestHttpServer.h"

namespace {

// 10490081 bytes: the tests cut it into 0-4194303 and a last slice of 6295777 bytes from 4194304
// on.
constexpr std::int64_t kLength = 10485760 + 4321;  // two slices, the last with a remainder
// Fill byte of a fresh package; a position that still holds it counts as never written.
constexpr char kUntouched = '\xEE';

// Fixture for single worker steps. Step must run before Untouched and Served, which look at the
// copy of the package it leaves in content_. The task and the slice book live for a whole test, so
// a second Step in the same test starts with what the first left in them.
class RangeTransferTest : public EngineTest {
 protected:
  // Runs one step for the slice [start, end] with DownloadedPos at `from`
  // into a package prefilled with kUntouched.
  void Step(std::int64_t start, std::int64_t end, std::int64_t from, DownloadTimings timings = FastTimings()) {
    package_ = dir_ / "package.bin";
    // Mode wb+ empties an existing package, so bytes from an earlier step cannot pass for this
    // one's.
    std::FILE* file = std::fopen(package_.c_str(), "wb+");
    const std::string fill(static_cast<std::size_t>(kLength), kUntouched);
    std::fwrite(fill.data(), 1, fill.size(), file);
    // The worker gets the bare descriptor, so the fill must leave the stdio buffer first; flushed
    // later, at fclose, it could overwrite downloaded bytes.
    std::fflush(file);
    task_.StartPos = start;
    // An inner slice ends at its last byte (4194303), but the last slice ends at the file length,
    // one past its last byte. DownloadedPos equals EndPos on completion in both cases.
    task_.EndPos = end;
    task_.DownloadedPos = from;
    task_.ContentLength = kLength;
    task_.TaskId = start == 0 ? 1 : 2;
    task_.LogFlag = 1;
    task_.RemotePath = server_.Url(path_);
    task_.TaskStatus = kTaskHandedOut;
    CDownloadThread worker(book_, fileno(file), timings);
    worker.doTask(&task_);
    worker.taskBusiness();
    std::fclose(file);
    content_ = ReadFile(package_);
  }

  // The range is half-open, as in Served: from 4194304 on means everything after an inner slice
  // ending at 4194303.
  bool Untouched(std::int64_t from, std::int64_t to) const {
    for (std::int64_t i = from; i < to; ++i) {
      if (content_[static_cast<std::size_t>(i)] != kUntouched) return false;
    }
    return true;
  }

  bool Served(std::int64_t from, std::int64_t to) const {
    return content_.compare(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from),
                            GeneratedBytes(from, static_cast<std::size_t>(to - from))) == 0;
  }

  TestHttpServer server_;
  std::string path_ = UniquePath("package.bin");
  std::string package_;
  std::string content_;
  SliceBook book_;
  CTask task_;
};

TEST_F(RangeTransferTest, InnerSliceIsWrittenAtItsOffsetAndCompletes) {
  server_.ServeGenerated(path_, kLength);
  Step(0, 4194303, 0);
  EXPECT_EQ(task_.TaskStatus.load(), kTaskComplete);
  EXPECT_EQ(task_.DownloadedPos.load(), 4194303);
  EXPECT_TRUE(Served(0, 4194304));
  EXPECT_TRUE(Untouched(4194304, kLength));
  // Comparing the whole list also shows that a single request was made.
  EXPECT_EQ(server_.RangesAsked(path_), std::vector<std::string>{"bytes=0-4194303"});
  EXPECT_EQ(server_.LastUserAgent(path_),
            "Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/62.0.3202.75 Safari/537.36");
}

TEST_F(RangeTransferTest, LastSliceEndsAtTheLength) {
  server_.ServeGenerated(path_, kLength);
  Step(4194304, kLength, 4194304);
  EXPECT_EQ(task_.TaskStatus.load(), kTaskComplete);
  EXPECT_EQ(task_.DownloadedPos.load(), kLength);
  EXPECT_TRUE(Served(4194304, kLength));
  EXPECT_TRUE(Untouched(0, 4194304));
}

TEST_F(RangeTransferTest, RepliesThatAreNotTheAskedRangeWriteNothingAndCountAsFailures) {
  ServeOptions lyingTotal;
  // The range itself is the asked one; a total that disagrees with ContentLength is enough to
  // refuse it.
  lyingTotal.claimedTotal = kLength + 1;
  ServeOptions notFound;
  notFound.errorStatus = 404;
  notFound.errorBody = "<html>404 page body</html>";
  ServeOptions serverError;
  serverError.errorStatus = 500;
  serverError.errorBody = "<html>500 page body</html>";
  ServeOptions ignoresRange;
  // The body would begin with byte 0 of the file, which does not belong at offset 4194304.
  ignoresRange.ignoreRange = true;
  ServeOptions wrongStart;
  // Moves the start of the reply from 4194304 back to 0.
  wrongStart.rangeStartShift = -4194304;
  const struct {
    const char* what;
    ServeOptions options;
    // Code 23 is CURLE_WRITE_ERROR, which libcurl reports when the receiver turns data away. The
    // HTTP error cases leave the code open.
    const char* failLine;
  } cases[] = {
      {"Content-Range total differs", lyingTotal, "download fail(23)"},
      {"404 with a body", notFound, "download fail("},
      {"500 with a body", serverError, "download fail("},
      {"200 ignoring a range past 0", ignoresRange, "download fail(23)"},
      {"206 starting elsewhere", wrongStart, "download fail(23)"},
  };
  for (const auto& c : cases) {
    path_ = UniquePath("package.bin");
    server_.ServeGenerated(path_, kLength, c.options);
    // The task is shared by all cases, so the failure count restarts to make the expected 1 belong
    // to this case.
    task_.RequestTimes = 0;
    Step(4194304, kLength, 4194304);
    EXPECT_EQ(task_.TaskStatus.load(), kTaskFailed) << c.what;
    EXPECT_EQ(task_.RequestTimes.load(), 1) << c.what;
    EXPECT_EQ(task_.DownloadedPos.load(), 4194304) << c.what;
    EXPECT_TRUE(Untouched(0, kLength)) << c.what;
    EXPECT_NE(log_.Text().find(c.failLine), std::string::npos) << c.what;
  }
}

TEST_F(RangeTransferTest, TwoHundredForARangeFromZeroIsWrittenAtTheTaskPosition) {
  ServeOptions ignoresRange;
  ignoresRange.ignoreRange = true;
  server_.ServeGenerated(path_, 3000, ignoresRange);
  // A one-slice file: the slice is the whole file, so the 200 is the range.
  task_.ContentLength = 3000;
  // Set up by hand because Step assumes a file of kLength bytes. This package starts empty, so
  // comparing it whole also catches bytes written past 3000.
  package_ = dir_ / "small.bin";
  std::FILE* file = std::fopen(package_.c_str(), "wb+");
  task_.StartPos = 0;
  task_.EndPos = 3000;
  task_.DownloadedPos = 0;
  task_.RemotePath = server_.Url(path_);
  CDownloadThread worker(book_, fileno(file), FastTimings());
  worker.doTask(&task_);
  worker.taskBusiness();
  std::fclose(file);
  EXPECT_EQ(task_.TaskStatus.load(), kTaskComplete);
  EXPECT_EQ(ReadFile(package_), GeneratedBytes(0, 3000));
}

TEST_F(RangeTransferTest, OverlongReplyFillsTheSliceAndStops) {
  // The first slice asked from 0 gets the whole file: its bytes are written,
  // nothing past its end, and the slice counts as complete.
  ServeOptions ignoresRange;
  ignoresRange.ignoreRange = true;
  server_.ServeGenerated(path_, kLength, ignoresRange);
  // Of the 10490081 bytes offered, only the first 4194304 belong to the slice.
  Step(0, 4194303, 0);
  EXPECT_EQ(task_.TaskStatus.load(), kTaskComplete);
  EXPECT_TRUE(Served(0, 4194304));
  EXPECT_TRUE(Untouched(4194304, kLength));
}

TEST_F(RangeTransferTest, CutRangeKeepsItsBytesAndPosition) {
  ServeOptions drop;
  drop.dropAfterBytes = 1000000;
  server_.ServeGenerated(path_, kLength, drop);
  Step(4194304, kLength, 4194304);
  EXPECT_EQ(task_.TaskStatus.load(), kTaskFailed);
  EXPECT_EQ(task_.RequestTimes.load(), 1);
  // A failed step still keeps its progress: 5194304 is the first byte not yet received.
  EXPECT_EQ(task_.DownloadedPos.load(), 4194304 + 1000000);
  EXPECT_TRUE(Served(4194304, 4194304 + 1000000));
  EXPECT_TRUE(Untouched(4194304 + 1000000, kLength));
}

TEST_F(RangeTransferTest, TimedOutRangeKeepsItsBytesAndPosition) {
  ServeOptions slow;
  slow.bytesPerSecond = 200000;  // the slice would take 21 s
  server_.ServeGenerated(path_, kLength, slow);
  DownloadTimings timings = FastTimings();
  timings.rangeTimeoutMs = 4000;  // long enough for the first bytes on a loaded machine
  Step(0, 4194303, 0, timings);
  EXPECT_EQ(task_.TaskStatus.load(), kTaskFailed);
  // Code 28 is CURLE_OPERATION_TIMEDOUT.
  EXPECT_NE(log_.Text().find("download fail(28)"), std::string::npos);
  EXPECT_NE(log_.Text().find(" Curl Time out"), std::string::npos);
  // How far the transfer gets depends on timing, about 800000 bytes in 4 s at this rate, so the
  // position is only bounded and the file is then checked against it.
  const std::int64_t reached = task_.DownloadedPos.load();
  EXPECT_GT(reached, 0);
  EXPECT_LT(reached, 4194303);
  EXPECT_TRUE(Served(0, reached));
  EXPECT_TRUE(Untouched(reached + 1, kLength));
}

TEST_F(RangeTransferTest, CutJustBeforeTheSliceLastByteIsNotComplete) {
  // The connection drops with only the slice's last byte missing: the slice
  // must not count as complete, and the resume fetches the rest.
  ServeOptions drop;
  drop.dropAfterBytes = 4194303;
  drop.dropTimes = 1;
  server_.ServeGenerated(path_, kLength, drop);
  Step(0, 4194303, 0);
  EXPECT_EQ(task_.TaskStatus.load(), kTaskFailed);
  // With 4194303 bytes received, the next offset would be 4194303, the very value that marks this
  // slice complete. The position therefore stays one lower, at 4194302.
  EXPECT_EQ(task_.DownloadedPos.load(), 4194302);
}

TEST_F(RangeTransferTest, SliceAlreadyCompleteMakesNoRequest) {
  server_.ServeGenerated(path_, kLength);
  // DownloadedPos already equals EndPos, which is the mark of a complete slice.
  Step(0, 4194303, 4194303);
  EXPECT_EQ(task_.TaskStatus.load(), kTaskComplete);
  EXPECT_EQ(server_.GetCount(path_), 0);
}

TEST_F(RangeTransferTest, CloudflareHeadersOfTheSliceAreCollected) {
  ServeOptions cdn;
  cdn.extraHeaders = {{"CF-Cache-Status", "HIT"}, {"CF-RAY", "8a1b2c3d4e5f-LHR"}};
  server_.ServeGenerated(path_, kLength, cdn);
  Step(4194304, kLength, 4194304);
  // The part of CF-RAY after the dash comes first, then the cache status: 8a1b2c3d4e5f-LHR and HIT
  // give LHR/HIT.
  EXPECT_EQ(book_.cdnStatusOf(task_), "LHR/HIT");
}

}  // namespace
