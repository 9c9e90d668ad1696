// What no server can make the transfer layer do: leave http(s) on any hop,
// follow redirects without end, hold an unbounded reply in memory, or slice
// a length no disk here could hold.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "CDownloadTaskManager.h"
#include "CDownloadThread.h"
#include "CLibcurlTool.h"
#include "CTask.h"
#include "EngineFixture.h"
#include "support/PeakMemoryGrowth.h"
#include "support/RawHttpServer.h"
#include "support/ScopedTestProcess.h"
#include "support/TestHttpServer.h"

namespace {

// Sends the probe, the small GET, the header GET, the POST, the upload and the ranged worker at
// servers that misbehave, and checks that each operation tried stops with the expected code.
// TestHttpServer supplies well-formed replies and redirects, RawHttpServer replies that are too
// long, too slow or nonsensical. RangedGet runs one worker step on a prepared package, so a test
// can see that no foreign byte reached it. Log checks take LogMark before the operation and pass
// it to Logged afterwards, because the log keeps growing through a test.
constexpr std::int64_t MiB = 1048576;
// Far above the 1 MiB a small reply may hold and far below the 2 GiB some servers offer, so
// crossing it means that a reply was buffered or a huge list was built.
constexpr std::int64_t kMemoryBound = 64 * MiB;

class TransferLimitsTest : public EngineTest {
 protected:
  // One worker step of a 64 KiB slice from url into a package of 'E' bytes;
  // the package afterwards.
  std::string RangedGet(const std::string& url) {
    // The package is rewritten for each call, so one call cannot leave bytes that the next would
    // mistake for its own.
    const std::string package = dir_ / "package.bin";
    std::FILE* file = std::fopen(package.c_str(), "wb+");
    const std::string fill(65536, 'E');
    std::fwrite(fill.data(), 1, fill.size(), file);
    // The worker writes through the descriptor, past stdio's buffer. Without the flush, buffered
    // 'E' bytes could land on top of its output at fclose and hide it.
    std::fflush(file);
    CTask task;
    task.StartPos = 0;
    // A slice that is also the last one ends at the content length, not on the last byte.
    task.EndPos = 65536;
    task.DownloadedPos = 0;
    task.ContentLength = 65536;
    task.TaskId = 1;
    task.LogFlag = 1;
    task.RemotePath = url;
    // Puts the task in the state of one already given to a worker, since no manager takes part
    // here.
    task.TaskStatus = kTaskHandedOut;
    SliceBook book;
    CDownloadThread worker(book, fileno(file), FastTimings());
    worker.doTask(&task);
    worker.taskBusiness();
    std::fclose(file);
    // Failure is asserted for each url, so this helper suits only transfers that must not succeed.
    EXPECT_EQ(task.TaskStatus.load(), kTaskFailed) << url;
    return ReadFile(package);
  }

  // Where the log ends now; Logged looks only after it.
  std::size_t LogMark() const { return log_.Text().size(); }
  // The search starts at mark, so the same message from an earlier row is not counted.
  bool Logged(std::size_t mark, const std::string& text) const {
    return log_.Text().find(text, mark) != std::string::npos;
  }
};

}  // namespace

// Two addresses are refused at once and three only after an http redirect, since a check of the
// first address alone would let the redirected ones through.
TEST_F(TransferLimitsTest, EveryOperationSpeaksOnlyHttpAndHttpsOnEveryHop) {
  TestHttpServer server;
  dir_.Write("secret.txt", "local file content");
  // The / operator binds tighter than +, so the path is joined first and the scheme is put in
  // front of the result.
  const std::string local = "file://" + dir_ / "secret.txt";
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x";
  const std::string gopher = "gopher://127.0.0.1:" + std::to_string(server.port()) + "/x";
  ScopedTestProcess process;
  const std::string toLocal = UniquePath("to-file");
  const std::string toFtp = UniquePath("to-ftp");
  const std::string toGopher = UniquePath("to-gopher");
  server.Redirect(toLocal, local);
  server.Redirect(toFtp, ftp);
  server.Redirect(toGopher, gopher, 301);
  const struct {
    std::string url;
    bool redirected;
  } cases[] = {{local, false},
               {ftp, false},
               {server.Url(toLocal), true},
               {server.Url(toFtp), true},
               {server.Url(toGopher), true}};
  for (const auto& c : cases) {
    CLibcurlTool tool(FastTimings());
    std::string body;
    EXPECT_EQ(tool.httpGet(c.url, body, false), CURLE_UNSUPPORTED_PROTOCOL) << c.url;
    // The code alone would not show whether content arrived before the failure, so the body is
    // searched for the file's text too.
    EXPECT_EQ(body.find("local file content"), std::string::npos) << c.url;
    std::string headers;
    long status = 0;
    EXPECT_EQ(tool.httpGetHeaders(c.url, headers, status), CURLE_UNSUPPORTED_PROTOCOL) << c.url;
    const std::size_t mark = LogMark();
    EXPECT_EQ(RangedGet(c.url), std::string(65536, 'E')) << c.url;
    // 1 is libcurl's CURLE_UNSUPPORTED_PROTOCOL, the same result the calls above return directly.
    EXPECT_TRUE(Logged(mark, "download fail(1)")) << c.url;
    if (!c.redirected) {
      std::string response;
      EXPECT_EQ(CLibcurlTool::HttpPost(c.url, "a=1", response, ""), CURLE_UNSUPPORTED_PROTOCOL) << c.url;
      process.LogUploadEndpoint(c.url);
      // The file to upload exists, so the -3 comes from the endpoint and not from a missing
      // source.
      EXPECT_EQ(UploadLogFile(dir_ / "secret.txt", "", "1", "1.0", ""), -3) << c.url;
    }
  }
}

TEST_F(TransferLimitsTest, LengthProbeNeverLeavesHttp) {
  TestHttpServer server;
  const std::string viaRedirect = UniquePath("redirect");
  // This address is reached through a real redirect status. The second path answers 200 and names
  // its target only in a header, which libcurl's own redirect handling does not follow.
  server.Redirect(viaRedirect, "file://" + dir_ / "package.bin");
  // A 200 whose Location the probe would follow by itself.
  const std::string viaLocation = UniquePath("location");
  ServeOptions options;
  options.extraHeaders = {{"Location", "ftp://127.0.0.1:" + std::to_string(server.port()) + "/x"}};
  server.ServeBytes(viaLocation, "x", options);
  for (const std::string& path : {viaRedirect, viaLocation}) {
    CDownloadTaskManager manager(server.Url(path), dir_ / "package.bin", dir_ / "package.bin.xml", FastTimings());
    EXPECT_EQ(manager.generateDownloadTask("Download", 1), GetLengthFailed) << path;
    EXPECT_TRUE(manager.allTasks().empty()) << path;
  }
}

// A server that sends its headers a byte at a time holds no probe for long:
// below the low-speed limit a probe ends after that limit's time, above it at
// the probe's deadline, and the round starts no new probe after its budget.
TEST_F(TransferLimitsTest, TrickledHeadersEndTheLengthProbesInTime) {
  const struct {
    const char* what;
    int bytesPerSecond;
  } rows[] = {{"below the low-speed limit", 8}, {"above it, never ending", 400}};
  for (const auto& row : rows) {
    RawHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 1048576", "", 0);
    server.TrickleHeadForEver(row.bytesPerSecond);
    DownloadTimings timings = FastTimings();
    // With these values a probe below the speed limit lasts about 1 s, so probes can start near 0,
    // 1 and 2 s but not at 3 s, past the 2500 ms budget. A faster trickle runs to the 2 s
    // deadline, which leaves room for about two.
    timings.probeTimeoutMs = 2000;
    timings.probeLowSpeedMs = 1000;
    timings.probeBudgetMs = 2500;
    const std::size_t mark = LogMark();
    const auto start = std::chrono::steady_clock::now();
    CDownloadTaskManager manager(server.Url("/p.exe"), dir_ / "package.bin", dir_ / "package.bin.xml", timings);
    EXPECT_EQ(manager.generateDownloadTask("Download", 1), GetLengthFailed) << row.what;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The elapsed time goes into the test report and decides nothing. The request count and the
    // log text are what the test judges.
    RecordProperty(row.bytesPerSecond == 8 ? "SlowTrickleMs" : "FastTrickleMs", static_cast<int>(ms.count()));
    // Every probe lasts a second or more, so the budget leaves few of the ten tries.
    EXPECT_LE(server.Requests(), 4) << row.what;
    EXPECT_TRUE(Logged(mark, "length probes stopped after")) << row.what;
    EXPECT_TRUE(manager.allTasks().empty()) << row.what;
  }
}

// The two paths point at each other. The body GET, the header GET and the worker are each tried,
// as a limit set for one says nothing about the others.
TEST_F(TransferLimitsTest, EndlessRedirectsEndAtTheLimit) {
  TestHttpServer server;
  const std::string a = UniquePath("a");
  const std::string b = UniquePath("b");
  server.Redirect(a, server.Url(b));
  server.Redirect(b, server.Url(a));
  CLibcurlTool tool(FastTimings());
  std::string body;
  EXPECT_EQ(tool.httpGet(server.Url(a), body, false), CURLE_TOO_MANY_REDIRECTS);
  std::string headers;
  long status = 0;
  EXPECT_EQ(tool.httpGetHeaders(server.Url(a), headers, status), CURLE_TOO_MANY_REDIRECTS);
  const std::size_t mark = LogMark();
  RangedGet(server.Url(a));
  EXPECT_TRUE(Logged(mark, "download fail(47)"));
}

// An announced length over the limit is refused from the headers, with CURLE_FILESIZE_EXCEEDED.
// Without one, the excess shows only while data arrives, so the receiving side aborts and libcurl
// reports CURLE_WRITE_ERROR.
TEST_F(TransferLimitsTest, SmallRepliesStopAtOneMebibyte) {
  const std::string chunk(65536, 'x');
  const struct {
    const char* what;
    std::string head;
    std::int64_t bytes;
    CURLcode code;
  } cases[] = {
      {"2 GiB announced", "HTTP/1.1 200 OK\r\nContent-Length: 2147483648", 2048 * MiB, CURLE_FILESIZE_EXCEEDED},
      {"2 GiB unannounced", "HTTP/1.1 200 OK\r\nConnection: close", 2048 * MiB, CURLE_WRITE_ERROR},
      {"length of 9e18", "HTTP/1.1 200 OK\r\nContent-Length: 9000000000000000000", 2048 * MiB, CURLE_FILESIZE_EXCEEDED},
      {"one byte over, chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked", 0, CURLE_WRITE_ERROR},
  };
  for (const auto& c : cases) {
    // The chunked case sends one chunk of 1 MiB + 1 bytes, then the end.
    const bool chunked = c.bytes == 0;
    // Chunk sizes are hexadecimal: 100001 is 1048577, one byte over the limit, and must agree with
    // the string's length. The zero-size chunk ends the body.
    const std::string chunkedBody = "100001\r\n" + std::string(MiB + 1, 'x') + "\r\n0\r\n\r\n";
    RawHttpServer server(c.head, chunked ? chunkedBody : chunk,
                         chunked ? static_cast<std::int64_t>(chunkedBody.size()) : c.bytes);
    const std::size_t mark = LogMark();
    // Created after the reply text and the server, so that their memory is not part of the growth.
    const PeakMemoryGrowth memory;
    CLibcurlTool tool(FastTimings());
    // Starts non-empty to show that a refused reply also clears what the caller's string held
    // before.
    std::string body = "stale";
    EXPECT_EQ(tool.httpGet(server.Url("/queryDownloaderV2"), body, false), c.code) << c.what;
    EXPECT_TRUE(body.empty()) << c.what;
    EXPECT_TRUE(Logged(mark, " Reply over 1048576 bytes refused: " + server.Url("/queryDownloaderV2"))) << c.what;
    EXPECT_LT(memory.Bytes(), kMemoryBound) << c.what;
    // A small count shows that the connection was dropped early instead of the whole reply being
    // read and thrown away.
    EXPECT_LT(server.BytesSent(), kMemoryBound) << c.what;
  }
  // The limit is inclusive: exactly 1048576 bytes are accepted in full.
  RawHttpServer exact("HTTP/1.1 200 OK\r\nContent-Length: 1048576", chunk, MiB);
  CLibcurlTool tool(FastTimings());
  std::string body;
  EXPECT_EQ(tool.httpGet(exact.Url("/"), body, false), CURLE_OK);
  EXPECT_EQ(body.size(), static_cast<std::size_t>(MiB));
}

// The values include one too large for 64 bits, a negative one, the largest signed 64-bit value
// and a Content-Range total of 2^40 + 1. At 4 MiB a slice, 9000000000000000000 bytes would need
// about two million million tasks, hence the memory check beside the empty list.
TEST_F(TransferLimitsTest, AbsurdLengthsAreAFailedProbe) {
  for (const char* header :
       {"Content-Length: 9000000000000000000", "Content-Length: 99999999999999999999", "Content-Length: -5",
        "Content-Range: bytes 0-0/1099511627777", "Content-Length: 9223372036854775807"}) {
    RawHttpServer server(std::string("HTTP/1.1 200 OK\r\n") + header, "", 0);
    const PeakMemoryGrowth memory;
    CDownloadTaskManager manager(server.Url(UniquePath("setup.exe")), dir_ / "setup.exe", dir_ / "setup.exe.xml",
                                 FastTimings());
    EXPECT_EQ(manager.generateDownloadTask("Download", 1), GetLengthFailed) << header;
    EXPECT_TRUE(manager.allTasks().empty()) << header;
    EXPECT_LT(memory.Bytes(), kMemoryBound) << header;
  }
}
