// The transfer layer on its own: a ranged GET from a loopback server into a
// sink that only records what it is given (no slices, no locks), then the
// worker's receiver over a host that keeps the "package" in memory, no worker
// and no package file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CLibcurlTool.h"
#include "CTask.h"
#include "EngineFixture.h"
#include "RangeReceiver.h"
#include "SliceBook.h"
#include "RangeSink.h"
#include "support/TestHttpServer.h"
#include "support/WaitUntil.h"

namespace {

constexpr std::int64_t kLength = 65536;
constexpr char kUntouched = '\xEE';

// A sink that takes at most `room` body bytes and, once stopAfter bytes have
// come, asks the transfer to stop (late: as its own deadline).
class PlainSink : public IRangeSink {
 public:
  RangeOptions options() override { return {}; }
  bool onHeaderLine(std::string_view line) override {
    headers.emplace_back(line);
    return true;
  }
  std::size_t onBody(const char* data, std::size_t size) override {
    const std::size_t n = std::min(size, room - std::min(room, body.size()));
    body.append(data, n);
    return n;
  }
  bool shouldStop() override { return body.size() >= stopAfter; }
  bool stoppedFull() const override { return false; }
  bool stoppedLate() const override { return late && shouldStopNow(); }

  bool shouldStopNow() const { return body.size() >= stopAfter; }

  std::size_t room = static_cast<std::size_t>(kLength);
  std::size_t stopAfter = static_cast<std::size_t>(kLength) + 1;
  bool late = false;
  std::vector<std::string> headers;
  std::string body;
};

// Holds the "package" in memory and records every positioned write.
class RecordingHost : public RangeReceiver::Host {
 public:
  RecordingHost() : bytes(static_cast<std::size_t>(kLength), kUntouched) {}
  std::size_t writeAt(const char* data, std::size_t size, std::int64_t offset) override {
    writes.emplace_back(offset, size);
    const std::size_t room = offset < kLength ? static_cast<std::size_t>(kLength - offset) : 0;
    const std::size_t n = std::min(size, room);
    if (n > 0) std::memcpy(bytes.data() + offset, data, n);
    return n;
  }
  bool enterNextSlice() override {
    ++nextSliceAsks;
    return false;
  }

  std::string bytes;
  std::vector<std::pair<std::int64_t, std::size_t>> writes;
  int nextSliceAsks = 0;
};

struct Case {
  const char* name;
  std::int64_t start;
  std::int64_t last;
  ServeOptions options;
  bool filled;       // the part ends full
  std::int64_t got;  // bytes that reach the host, from start on
  int nextSliceAsks;
};

class RangeSinkTest : public EngineTest {
 protected:
  // One slice [start, last] of a generated file, fetched by the tool alone.
  CURLcode Fetch(const Case& c, CTask& task, SliceBook& book, RangeReceiver& receiver) {
    const std::string path = UniquePath("package.bin");
    server_.ServeGenerated(path, kLength, c.options);
    task.StartPos = c.start;
    task.EndPos = c.last;
    task.DownloadedPos = c.start;
    task.ContentLength = kLength;
    task.RemotePath = server_.Url(path);
    RangeTransfer& t = receiver.transfer();
    t.task = &task;
    {
      SliceBook::Hold hold(book);
      book.beginAttempt(task);
      t.part = book.parts(task).claimGap();
    }
    t.requestStart = c.start;
    t.requestLast = c.last;
    t.requestEnd = c.last;
    CLibcurlTool tool(FastTimings());
    return tool.httpDownloadContent(task.RemotePath, c.start, c.last, 0, &receiver);
  }

  TestHttpServer server_;
};

TEST_F(RangeSinkTest, BytesLandAtTheirOffsetsAndNothingElseIsTouched) {
  ServeOptions whole;
  whole.ignoreRange = true;  // 200 with the whole file: longer than asked
  ServeOptions cut;
  cut.dropAfterBytes = 3000;
  const std::vector<Case> cases = {
      {"asked range", 1000, 20999, {}, true, 20000, 0},
      {"200 of the whole file from offset 0", 0, 9999, whole, true, 10000, 1},
      {"200 of the whole file from an inner offset", 1000, 9999, whole, false, 0, 0},
      {"cut reply", 1000, 20999, cut, false, 3000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTask task;
    RecordingHost host;
    SliceBook book;
    RunFlags flags;
    RangeReceiver receiver(host, book, flags);
    const CURLcode code = Fetch(c, task, book, receiver);
    const SlicePart part = book.partOf(task, receiver.transfer().part);
    EXPECT_EQ(part.filled(), c.filled);
    EXPECT_EQ(part.writePos, c.start + c.got);
    EXPECT_EQ(host.nextSliceAsks, c.nextSliceAsks);
    // Writes run on from the start without gaps or overlaps.
    std::int64_t at = c.start;
    for (const auto& [offset, size] : host.writes) {
      EXPECT_EQ(offset, at);
      at += static_cast<std::int64_t>(size);
    }
    EXPECT_EQ(at, c.start + c.got);
    const auto n = static_cast<std::size_t>(c.got);
    EXPECT_EQ(host.bytes.substr(static_cast<std::size_t>(c.start), n), GeneratedBytes(c.start, n));
    EXPECT_EQ(host.bytes.substr(0, static_cast<std::size_t>(c.start)),
              std::string(static_cast<std::size_t>(c.start), kUntouched));
    const std::size_t after = static_cast<std::size_t>(c.start) + n;
    EXPECT_EQ(host.bytes.substr(after), std::string(host.bytes.size() - after, kUntouched));
    // A full part ends the transfer on purpose; anything else that stops
    // short is a failure the worker retries.
    if (c.filled) {
      EXPECT_TRUE(code == CURLE_OK || (code == CURLE_WRITE_ERROR && receiver.stoppedFull())) << code;
    } else {
      EXPECT_NE(code, CURLE_OK);
    }
  }
}

TEST_F(RangeSinkTest, TheSinkGetsTheReplyAndDecidesWhenItEnds) {
  const std::string path = UniquePath("package.bin");
  ServeOptions stalls;
  stalls.stallAfterBytes = 1000;  // held open: only the sink's stop ends it
  struct Case {
    const char* name;
    ServeOptions options;
    std::int64_t room;
    std::int64_t stopAfter;
    bool late;
    CURLcode code;
  } const cases[] = {
      {"takes every byte", {}, kLength, kLength + 1, false, CURLE_OK},
      {"takes fewer than offered", {}, 100, kLength + 1, false, CURLE_WRITE_ERROR},
      {"stops a held reply", stalls, kLength, 1000, false, CURLE_ABORTED_BY_CALLBACK},
      {"stops at its own deadline", stalls, kLength, 1000, true, CURLE_OPERATION_TIMEDOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.ServeGenerated(path, kLength, c.options);
    PlainSink sink;
    sink.room = static_cast<std::size_t>(c.room);
    sink.stopAfter = static_cast<std::size_t>(c.stopAfter);
    sink.late = c.late;
    CLibcurlTool tool(FastTimings());
    EXPECT_EQ(tool.httpDownloadContent(server_.Url(path), 10, 20009, 0, &sink), c.code);
    ASSERT_FALSE(sink.headers.empty());
    EXPECT_EQ(sink.headers.front().rfind("HTTP/1.1 206", 0), 0u) << sink.headers.front();
    const auto got = static_cast<std::size_t>(std::min<std::int64_t>(c.room, 20000));
    if (c.code == CURLE_OK || c.room < 20000) {
      EXPECT_EQ(sink.body, GeneratedBytes(10, got));
    }
  }
}

// Received bytes are gathered into large writes, but a reply that pauses
// does not hold back what came before the pause: it reaches the file, and
// only then counts as received, while the connection is still held.
TEST_F(RangeSinkTest, AReplyThatPausesStillLandsWhatCameBeforeThePause) {
  ServeOptions stalls;
  stalls.stallAfterBytes = 50000;
  const Case c{"held after 50000 bytes", 1000, 200999, stalls, false, 50000, 0};
  CTask task;
  RecordingHost host;
  SliceBook book;
  RunFlags flags;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  flags.cancel = cancel;
  RangeReceiver receiver(host, book, flags);
  CURLcode code = CURLE_OK;
  std::thread transfer([&] { code = Fetch(c, task, book, receiver); });
  const bool landed = WaitUntil([&] { return task.DownloadedPos.load() == c.start + c.got; });
  *cancel = true;
  transfer.join();
  ASSERT_TRUE(landed) << "the bytes before the pause did not reach the file";
  EXPECT_EQ(code, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(host.bytes.substr(static_cast<std::size_t>(c.start), 50000), GeneratedBytes(c.start, 50000));
  EXPECT_EQ(book.partOf(task, receiver.transfer().part).writePos, c.start + c.got);
}

}  // namespace
