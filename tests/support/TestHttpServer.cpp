/*
 * Answers loopback requests from a table of entries keyed by path and notes what each request
 * asked for in a second table. A GET or HEAD goes through HandleGet, which records it, finds the
 * entry and then redirects, answers the HEAD, or lets ChooseReply pick status and span before
 * ProvideBody streams the bytes. The test's thread and the server's worker threads share both
 * tables under mutex_. Entries are replaced rather than edited, so a response in flight keeps the
 * options it started with. Start runs in each constructor, and the destructor wakes held responses
 * before it stops the server.
 */
#include "support/TestHttpServer.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "FuntionImpl.h"

#include "support/RangeRequest.h"
#include "support/WaitUntil.h"

// What one path answers with. Only the two counters change once an entry is in the table; they are
// atomic because several connections may ask for the same path at once and are answered without
// mutex_ held.
struct TestHttpServer::Entry {
  std::string data;
  std::int64_t generatedLength = -1;  // >= 0: generated content of this length
  ServeOptions options;
  std::string location;  // non-empty: a redirect
  int redirectStatus = 302;
  bool uploads = false;
  // Replies that have come up for a cut so far, over all connections, compared with dropTimes.
  std::atomic<int> drops{0};
  std::atomic<int> offGridFails{0};

  std::int64_t Length() const {
    return generatedLength >= 0 ? generatedLength : static_cast<std::int64_t>(data.size());
  }
  // The caller keeps offset and n inside the file: assign throws when offset lies beyond data and
  // silently shortens n at its end.
  void Copy(std::int64_t offset, std::size_t n, std::string& out) const {
    if (generatedLength >= 0) {
      out = GeneratedBytes(offset, n);
    } else {
      out.assign(data, static_cast<std::size_t>(offset), n);
    }
  }
};

// Shared by pointer, so a body still being streamed can add its cut after Record has returned.
// Guarded by mutex_.
struct TestHttpServer::Stats {
  int gets = 0;
  int heads = 0;
  std::vector<std::string> ranges;
  std::vector<std::pair<std::int64_t, std::int64_t>> cuts;  // [first, end) of each dropped response
  std::string userAgent;
  std::vector<std::map<std::string, std::string>> uploads;
};

// Depends on the offset alone, so any range can be produced or checked without the bytes before
// it. The 1 added to the offset keeps offset 0 from making the product zero.
unsigned char GeneratedByte(std::int64_t offset) {
  const std::uint64_t x = (static_cast<std::uint64_t>(offset) + 1) * 0x9E3779B97F4A7C15ull;
  return static_cast<unsigned char>((x >> 56) ^ (x >> 29));
}

std::string GeneratedBytes(std::int64_t offset, std::size_t n) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(GeneratedByte(offset + static_cast<std::int64_t>(i)));
  return out;
}

// Hashes in blocks of at most 1 MiB, so memory stays small however long the file is. A length of
// 1500000 takes blocks of 1048576 and 451424 bytes; length 0 gives the MD5 of no input.
std::string GeneratedMd5(std::int64_t length) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  for (std::int64_t at = 0; at < length;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(1 << 20, length - at));
    const std::string block = GeneratedBytes(at, n);
    EVP_DigestUpdate(ctx, block.data(), n);
    at += static_cast<std::int64_t>(n);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx, digest, &size);
  EVP_MD_CTX_free(ctx);
  return HexLower(digest, size);
}

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()), scheme_("http") { Start(); }

TestHttpServer::TestHttpServer(const std::string& certFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str())), scheme_("https") {
  Start();
}

// The order matters: stalled and paced responses sleep on stopping_ inside worker threads, and the
// listening thread cannot finish until those workers do. They are woken first, then the server is
// stopped, then the thread is joined.
TestHttpServer::~TestHttpServer() {
  {
    // Setting the flag under the mutex keeps a waiter from testing it just before the change and
    // then sleeping through the notification.
    std::lock_guard<std::mutex> lock(mutex_);
    *stopped_ = true;
  }
  stopping_->notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string TestHttpServer::Url(const std::string& path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns a shared pointer, so the entry outlives a replacement in the table while a response
// still uses it; null for an unknown path.
std::shared_ptr<TestHttpServer::Entry> TestHttpServer::Find(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = entries_.find(path);
  return it == entries_.end() ? nullptr : it->second;
}

void TestHttpServer::ServeBytes(const std::string& path, std::string data, ServeOptions options) {
  auto entry = std::make_shared<Entry>();
  entry->data = std::move(data);
  entry->options = std::move(options);
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[path] = entry;
}

void TestHttpServer::ServeGenerated(const std::string& path, std::int64_t length, ServeOptions options) {
  auto entry = std::make_shared<Entry>();
  entry->generatedLength = length;
  entry->options = std::move(options);
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[path] = entry;
}

void TestHttpServer::Redirect(const std::string& from, const std::string& location, int status) {
  auto entry = std::make_shared<Entry>();
  entry->location = location;
  entry->redirectStatus = status;
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[from] = entry;
}

void TestHttpServer::AcceptUploads(const std::string& path) {
  auto entry = std::make_shared<Entry>();
  entry->uploads = true;
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[path] = entry;
}

// Puts a new entry with the same content in place of the old one, so its drop and 503 counts start
// again from zero. Responses already running finish under the old options.
void TestHttpServer::SetOptions(const std::string& path, ServeOptions options) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Throws std::out_of_range when nothing was registered at path.
  const auto old = entries_.at(path);
  auto entry = std::make_shared<Entry>();
  entry->data = old->data;
  entry->generatedLength = old->generatedLength;
  entry->options = std::move(options);
  entries_[path] = entry;
}

// Looks the path up without adding it, so one that was never asked for counts as 0. The other
// getters do the same with an empty result.
int TestHttpServer::GetCount(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = stats_.find(path);
  return it == stats_.end() ? 0 : it->second->gets;
}

int TestHttpServer::HeadCount(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = stats_.find(path);
  return it == stats_.end() ? 0 : it->second->heads;
}

std::vector<std::string> TestHttpServer::RangesAsked(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = stats_.find(path);
  return it == stats_.end() ? std::vector<std::string>{} : it->second->ranges;
}

std::vector<std::pair<std::int64_t, std::int64_t>> TestHttpServer::CutsMade(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = stats_.find(path);
  return it == stats_.end() ? std::vector<std::pair<std::int64_t, std::int64_t>>{} : it->second->cuts;
}

std::string TestHttpServer::LastUserAgent(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = stats_.find(path);
  return it == stats_.end() ? "" : it->second->userAgent;
}

std::vector<std::map<std::string, std::string>> TestHttpServer::Uploads(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = stats_.find(path);
  return it == stats_.end() ? std::vector<std::map<std::string, std::string>>{} : it->second->uploads;
}

// Counts the request and keeps what the test may ask about it afterwards.
std::shared_ptr<TestHttpServer::Stats> TestHttpServer::Record(const httplib::Request& req) {
  const bool head = req.method == "HEAD";
  std::lock_guard<std::mutex> lock(mutex_);
  // Runs before the entry is looked up, so requests answered 404 are counted too.
  auto& stats = stats_[req.path];
  if (!stats) stats = std::make_shared<Stats>();
  (head ? stats->heads : stats->gets) += 1;
  // A GET without a Range header adds an empty string, which keeps the list in step with the GET
  // count.
  if (!head) stats->ranges.push_back(req.get_header_value("Range"));
  stats->userAgent = req.get_header_value("User-Agent");
  return stats;
}

// Handles HEAD as well, since httplib sends HEAD requests to its GET handlers.
void TestHttpServer::HandleGet(const httplib::Request& req, httplib::Response& res) {
  // The server's own range handling would rewrite our replies.
  const_cast<httplib::Request&>(req).ranges.clear();
  const auto stats = Record(req);
  const auto entry = Find(req.path);
  if (!entry) {
    res.status = 404;
    res.set_content("<html>not found</html>", "text/html");
    return;
  }
  // Set before the kind of reply is chosen, so redirects, error pages and HEAD replies carry these
  // headers too.
  for (const auto& [name, value] : entry->options.extraHeaders) res.set_header(name, value);
  // Comes before the HEAD test, so a HEAD to a redirecting path is redirected as well.
  if (!entry->location.empty()) {
    res.status = entry->redirectStatus;
    res.set_header("Location", entry->location);
  } else if (req.method == "HEAD") {
    AnswerHead(*entry, res);
  } else {
    Span span;
    if (ChooseReply(*entry, ParseRangeAsk(req.get_header_value("Range"), entry->Length()), res, span)) {
      ProvideBody(entry, stats, span, res);
    }
  }
}

void TestHttpServer::AnswerHead(const Entry& entry, httplib::Response& res) {
  res.status = 200;
  res.set_header("Accept-Ranges", "bytes");
  const std::int64_t reported = entry.options.headLength >= 0 ? entry.options.headLength : entry.Length();
  // The provider is there to give the reply its Content-Length; a HEAD reply has no body, so
  // nothing is produced.
  res.set_content_provider(static_cast<std::size_t>(reported), "application/octet-stream",
                           [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
}

// An error page or a 503 in place of the file, when the options ask for one.
bool TestHttpServer::AnswerInjectedError(Entry& entry, const RangeAsk& ask, httplib::Response& res) {
  const ServeOptions& options = entry.options;
  // Takes precedence over everything else a GET could get, ranged or not, and has no limit on how
  // often it applies.
  if (options.errorStatus != 0) {
    res.status = options.errorStatus;
    res.set_content(options.errorBody, "text/html");
    return true;
  }
  // With failOffGrid 1000, a range from 1500 leaves 500 over and gets the 503, while one from 2000
  // passes. The counter is raised last in the condition, so only off-grid ranges use up
  // failOffGridTimes.
  if (ask.ranged() && options.failOffGrid > 0 && ask.first % options.failOffGrid != 0 &&
      entry.offGridFails.fetch_add(1) < options.failOffGridTimes) {
    res.status = 503;
    res.set_content("<html>busy</html>", "text/html");
    return true;
  }
  return false;
}

// The options decide the status and the span served (ignored or shortened
// ranges, a lying Content-Range, a cut); false when the reply is complete
// without a body (an error page, a 503, a 416).
bool TestHttpServer::ChooseReply(Entry& entry, const RangeAsk& ask, httplib::Response& res, Span& span) {
  // Checked first, so an injected error does not use up one of the dropTimes.
  if (AnswerInjectedError(entry, ask, res)) return false;
  const ServeOptions& options = entry.options;
  const std::int64_t length = entry.Length();
  // The whole file unless a range is honoured below. An empty file gives last = -1, which
  // ProvideBody turns into size 0.
  span = {0, length - 1, false};
  // With longRange 1000, an ask for 0-1999 is long: it gets 200 and the whole file if
  // longRangeWhole is set, otherwise a 206 for 0-999.
  const bool longAsk = ask.kind == RangeAsk::Kind::kPart && options.longRange > 0 &&
                       ask.last - ask.first + 1 > options.longRange;
  if (!options.ignoreRange && ask.ranged() && !(longAsk && options.longRangeWhole)) {
    if (ask.kind == RangeAsk::Kind::kPastEnd) {
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + std::to_string(length));
      return false;
    }
    span.first = ask.first;
    span.last = longAsk ? ask.first + options.longRange - 1 : ask.last;
    const std::int64_t total = options.claimedTotal >= 0 ? options.claimedTotal : length;
    res.status = 206;
    // The shift changes only the header, not the bytes sent: span 100-199 of 1000 bytes with a
    // shift of 5 claims "bytes 105-204/1000" but carries bytes 100 to 199.
    res.set_header("Content-Range", "bytes " + std::to_string(span.first + options.rangeStartShift) + "-" +
                                        std::to_string(span.last + options.rangeStartShift) + "/" +
                                        std::to_string(total));
  } else {
    res.status = 200;
  }
  // With dropTimes 2, the first two replies read 0 and 1 and are cut; the third reads 2 and is
  // served in full.
  span.drop = options.dropAfterBytes >= 0 && entry.drops.fetch_add(1) < options.dropTimes;
  return true;
}

// Streams the span in chunks, cutting, stalling or pacing as the options say.
void TestHttpServer::ProvideBody(const std::shared_ptr<Entry>& entry, const std::shared_ptr<Stats>& stats,
                                 const Span& span, httplib::Response& res) {
  const std::int64_t size = span.last - span.first + 1;
  // The callback holds its own references to the condition variable and the flag.
  auto stopping = stopping_;
  auto stopped = stopped_;
  // httplib calls this repeatedly, with offset counting the body bytes already sent, until size is
  // reached; each call writes one chunk. Returning false abandons the response and closes the
  // connection.
  res.set_content_provider(
      static_cast<std::size_t>(size), "application/octet-stream",
      [this, entry, stats, span, size, stopping, stopped](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        const ServeOptions& o = entry->options;
        const auto at = static_cast<std::int64_t>(offset);
        if (span.drop && at >= o.dropAfterBytes) {
          std::lock_guard<std::mutex> lock(mutex_);
          // Stored as file offsets: a span from 1000 cut after 300 bytes is [1000, 1300).
          stats->cuts.emplace_back(span.first, span.first + at);
          return false;
        }
        if (o.stallAfterBytes >= 0 && at >= o.stallAfterBytes) {
          std::unique_lock<std::mutex> lock(mutex_);
          // Holds the connection open without a time limit; only the destructor ends the wait.
          stopping->wait(lock, [&] { return *stopped; });
          return false;
        }
        // Smaller chunks under a rate limit keep the pauses between them short.
        std::int64_t chunk = std::min<std::int64_t>(o.bytesPerSecond > 0 ? 16384 : 262144, size - at);
        // Ends the chunk exactly at the limit, so the next call meets the test above: a cut after
        // 300000 bytes sends 262144, then 37856. The stall limit works the same way, and chunk
        // stays above zero because a limit already reached has returned.
        if (span.drop) chunk = std::min(chunk, o.dropAfterBytes - at);
        if (o.stallAfterBytes >= 0) chunk = std::min(chunk, o.stallAfterBytes - at);
        std::string block;
        entry->Copy(span.first + at, static_cast<std::size_t>(chunk), block);
        if (!sink.write(block.data(), block.size())) return false;
        if (o.bytesPerSecond <= 0) return true;
        std::unique_lock<std::mutex> lock(mutex_);
        // The time the chunk should take: 16384 bytes at 65536 a second wait 250000 microseconds.
        // Waiting on the condition instead of sleeping lets the destructor end the pause early.
        stopping->wait_for(lock, std::chrono::microseconds(chunk * 1000000 / o.bytesPerSecond),
                           [&] { return *stopped; });
        return !*stopped;
      });
}

void TestHttpServer::HandlePost(const httplib::Request& req, httplib::Response& res) {
  const auto entry = Find(req.path);
  if (!entry || !entry->uploads) {
    res.status = 404;
    return;
  }
  std::map<std::string, std::string> fields;
  // Parts are keyed by field name, so a later part with the same name replaces the earlier one.
  for (const auto& [name, part] : req.files) {
    fields[name] = part.content;
    if (!part.filename.empty()) fields["filename"] = part.filename;
  }
  fields["content-type"] = req.get_header_value("Content-Type");
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Uploads may be the first requests a path sees, so the record is created here as in Record;
    // the GET and HEAD counts stay untouched.
    auto& stats = stats_[req.path];
    if (!stats) stats = std::make_shared<Stats>();
    stats->uploads.push_back(fields);
  }
  res.set_content("uploaded", "text/plain");
}

void TestHttpServer::Start() {
  stopping_ = std::make_shared<std::condition_variable>();
  stopped_ = std::make_shared<bool>(false);
  // A connection occupies a worker for as long as it lasts, stalled ones included, so the pool
  // must be larger than the number of connections a test holds open.
  server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
  // Frees a worker one second after its connection falls idle.
  server_->set_keep_alive_timeout(1);
  server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { HandleGet(req, res); });
  server_->Post(".*", [this](const httplib::Request& req, httplib::Response& res) { HandlePost(req, res); });
  // Binding happens before the thread starts, so port_ is known and no longer changes once
  // requests can arrive.
  port_ = server_->bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() before the loop runs would be lost and the join would hang.
  if (port_ <= 0 || !WaitUntil([this] { return server_->is_running(); })) {
    // Nothing can be tested without the server: say so and stop at once.
    std::fprintf(stderr, "loopback test server did not start (port %d)\n", port_);
    std::abort();
  }
}
