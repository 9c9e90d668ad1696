/*
 * Runs the program's HTTP transfers through libcurl: ranged downloads into a sink, header probes
 * and small GETs into strings, a form POST and a multipart log upload. The GET operations share
 * the object's handle and reset it first, so options of one do not reach the next; the POST and
 * the upload create a handle per call. Each sets its options and performs only if
 * ApplyTransferRules succeeded. In a ranged download the sink can stop the transfer from the
 * callbacks, and its state afterwards decides how the result code is read.
 */
#include "CLibcurlTool.h"

#include "FuntionImpl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>
#include <string_view>

#include "BuildSettings.h"
#include "Logger.h"
#include "DesktopProxy.h"
#include "TransferRules.h"

namespace {

constexpr const char* kUserAgentLine =
    "User-Agent:Mozilla/5.0 (Windows NT 6.1; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/62.0.3202.75 Safari/537.36";

// Each worker's receive buffer, resident while it runs: 128 KiB reads
// (eight times libcurl's default) cost little more CPU than 512 KiB ones,
// and four workers hold 0.5 MiB instead of 2 MiB.
constexpr long kRangeReceiveBufferBytes = 128L * 1024;

// Guards the two strings below, which are shared by all threads. The getters return copies, so no
// transfer runs while the lock is held.
std::mutex g_settingsLock;
std::string g_caBundle;
std::string g_uploadEndpoint = std::string(build::kLogUploadHost) + "/v1/productLogUpload";

// Whole-transfer bound of the log upload: a stalled collector must not hold
// the report mode for ever.
constexpr long kUploadConnectTimeoutS = 30;
constexpr long kUploadTimeoutS = 300;

// Every transfer: http and https only, a bounded redirect chain, peer and
// host verification against the configured CA bundle when there is one, and
// the desktop's proxy for the URL.
CURLcode ApplyTransferRules(CURL* curl, const std::string& url) {
  CURLcode code = transfer::RestrictToWeb(curl);
  if (code == CURLE_OK) code = transfer::UseDesktopProxy(curl, url);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  if (code == CURLE_OK) code = curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // A rule that could not be set must prevent the request, so callers perform only on CURLE_OK.
  if (code != CURLE_OK) return code;
  const std::string bundle = CLibcurlTool::CaBundle();
  // libcurl copies string options, so the local bundle may go out of scope. With no bundle set,
  // CAINFO stays untouched and libcurl's default store applies.
  if (!bundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, bundle.c_str());
  return CURLE_OK;
}

}  // namespace

// curl_easy_init can return null and the constructor does not report it; the operations check the
// handle themselves. The header list is built once and serves each range request that has no
// If-Range.
CLibcurlTool::CLibcurlTool(const DownloadTimings& timings) : m_curl(curl_easy_init()), m_timings(timings) {
  curlx::AppendHeader(m_rangeHeaders, kUserAgentLine);
}

// The path is read anew for each transfer, so a change takes effect from the next one and leaves a
// running one alone.
void CLibcurlTool::SetCaBundle(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_settingsLock);
  g_caBundle = path;
}

std::string CLibcurlTool::CaBundle() {
  std::lock_guard<std::mutex> lock(g_settingsLock);
  return g_caBundle;
}

// Has to run after curl_easy_reset, which would wipe the rules again.
CURLcode CLibcurlTool::setVerification(const std::string& url) { return ApplyTransferRules(m_curl.get(), url); }

CURLcode CLibcurlTool::httpDownloadContent(const std::string& url, std::int64_t start, std::int64_t end,
                                           std::int64_t /*unused*/, IRangeSink* sink) {
  // Both ends are included: start 0 and end 1023 ask for 1024 bytes.
  const std::string range = std::to_string(start) + "-" + std::to_string(end);
  const RangeOptions ask = sink->options();
  if (ask.log) {
    QMLOG(" Request Range: (" << ask.logId << ", " << static_cast<std::int32_t>(end - start) << ") " << range);
  }
  CURL* const curl = m_curl.get();
  if (curl == nullptr) {
    QMLOG(" curl easy init fail !!!");
    return CURLE_FAILED_INIT;
  }
  // The reset clears the options but keeps open connections and the DNS cache, so successive
  // ranges from one host can reuse a connection.
  curl_easy_reset(curl);
  // libcurl stores only a pointer to a header list, so this must live until the transfer is over.
  // The handle still holds the stale pointer after return; the reset that starts the next
  // operation drops it.
  curlx::Headers headers;
  // The sink counts on If-Range going out as asked: a request without it
  // would read a newer file's 200 as the asked range's.
  if (!ask.ifRange.empty() && !(curlx::AppendHeader(headers, kUserAgentLine) &&
                                curlx::AppendHeader(headers, ("If-Range: " + ask.ifRange).c_str()))) {
    return CURLE_OUT_OF_MEMORY;
  }
  // The option takes a single list, which is why the If-Range list repeats the User-Agent line
  // instead of adding to the shared one.
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers ? headers.get() : m_rangeHeaders.get());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // libcurl calls the progress callback only with NOPROGRESS at 0; without this line shouldStop
  // would not be asked.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CLibcurlTool::ProgressCallback);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, sink);
  // Keeps libcurl from using signals for its timeouts, which is needed when several threads
  // transfer at once.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CLibcurlTool::downloadFunc);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CLibcurlTool::HeaderCallback);
  // A rangeTimeoutMs of 10000 with timeLimits 3 allows 30000 ms. A factor below 1 counts as 1,
  // because a timeout of 0 would mean no limit at all to libcurl.
  const long rangeTimeoutMs = static_cast<long>(m_timings.rangeTimeoutMs * std::max(ask.timeLimits, 1));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, rangeTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_timings.rangeConnectTimeoutMs));
  // Large receive blocks: fewer reads per byte.
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kRangeReceiveBufferBytes);
  CURLcode code = setVerification(url);
  if (code == CURLE_OK) code = curl_easy_perform(curl);
  // onEnd comes first in the condition so that it runs after failed transfers too. Its refusal
  // turns a success into a write error but does not replace an earlier error.
  if (!sink->onEnd() && code == CURLE_OK) code = CURLE_WRITE_ERROR;
  // A stop from ProgressCallback arrives as CURLE_ABORTED_BY_CALLBACK; only the sink knows whether
  // its deadline was the reason. Other stops keep the abort code.
  if (code == CURLE_ABORTED_BY_CALLBACK && sink->stoppedLate()) code = CURLE_OPERATION_TIMEDOUT;
  // A transfer stopped because the sink had all it wanted ended as it should.
  const bool stoppedFilled = code == CURLE_WRITE_ERROR && sink->stoppedFull();
  if (code != CURLE_OK && !stoppedFilled) figureError(code);
  return code;
}

// A nonzero return ends the transfer with CURLE_ABORTED_BY_CALLBACK. libcurl also calls this while
// no data arrives, so a silent server can still be abandoned.
int CLibcurlTool::ProgressCallback(void* sink, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<IRangeSink*>(sink)->shouldStop() ? 1 : 0;
}

// Any return other than n makes libcurl stop with CURLE_WRITE_ERROR. The buffer is not
// null-terminated, hence the view with an explicit length. With redirects followed, the sink sees
// the header lines of each hop.
size_t CLibcurlTool::HeaderCallback(char* buffer, size_t size, size_t count, void* sink) {
  const size_t n = size * count;
  if (buffer == nullptr) return n;
  return static_cast<IRangeSink*>(sink)->onHeaderLine(std::string_view(buffer, n)) ? n : 0;
}

// The sink's return value goes straight to libcurl: a count that differs from the bytes offered
// ends the transfer with CURLE_WRITE_ERROR.
size_t CLibcurlTool::downloadFunc(char* buffer, size_t size, size_t count, void* sink) {
  return static_cast<IRangeSink*>(sink)->onBody(buffer, size * count);
}

// Common path of the probes and the small GET. It returns the code without logging transfer errors
// through figureError, which is left to the caller.
CURLcode CLibcurlTool::fetchToString(const std::string& url, std::string& out, bool headersOnly,
                                     std::int64_t timeoutMs) {
  out.clear();
  CURL* const curl = m_curl.get();
  if (curl == nullptr) {
    QMLOG(" curl easy init fail !!!");
    return CURLE_FAILED_INIT;
  }
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOBODY, headersOnly ? 1L : 0L);
  // With HEADER on, libcurl passes header lines to the body writer as well, so a probe collects
  // its headers the same way a GET collects its body.
  curl_easy_setopt(curl, CURLOPT_HEADER, headersOnly ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
  // Whole seconds are libcurl's unit here; a limit under one rounds up to one.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(m_timings.probeLowSpeedBytes));
  // Rounds up: 1500 ms becomes (1500 + 999) / 1000 = 2 seconds. The lower bound of 1 matters for a
  // setting of 0, which would switch the low-speed check off.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(std::max<std::int64_t>(1, (m_timings.probeLowSpeedMs + 999) / 1000)));
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  transfer::CappedBody capped{&out};
  transfer::CollectCapped(curl, capped);
  // A probe's announced length is what it asks for, never a reason to stop.
  if (headersOnly) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t{0});
  CURLcode code = setVerification(url);
  if (code == CURLE_OK) code = curl_easy_perform(curl);
  // The limit can be hit while receiving or already by the announced length. Other failures do not
  // clear out, so callers must check the code before using the text.
  if (capped.exceeded || code == CURLE_FILESIZE_EXCEEDED) {
    // Half a reply is no reply: the caller sees nothing to parse.
    out.clear();
    QMLOG(" Reply over " << capped.limit << " bytes refused: " << url);
  }
  return code;
}

CURLcode CLibcurlTool::httpGetHeaders(const std::string& url, std::string& headers, long& statusCode,
                                      std::int64_t timeoutMs) {
  const CURLcode code = fetchToString(url, headers, true, timeoutMs > 0 ? timeoutMs : m_timings.probeTimeoutMs);
  // Set before the handle check, so the caller reads 0 and not an old value when there is no
  // handle.
  statusCode = 0;
  if (m_curl != nullptr) {
    // Read after failures as well: a transfer that broke off may still have received a status.
    curl_easy_getinfo(m_curl.get(), CURLINFO_RESPONSE_CODE, &statusCode);
    // Through a tunnel the proxy's refusal ends the transfer before any
    // server reply: it is the status the caller has to judge.
    long connectCode = 0;
    curl_easy_getinfo(m_curl.get(), CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode == kProxyAuthRequired) statusCode = kProxyAuthRequired;
  }
  if (code != CURLE_OK) figureError(code);
  return code;
}

CURLcode CLibcurlTool::httpGet(const std::string& url, std::int64_t /*start*/, std::int64_t /*end*/,
                               int /*flag*/, char* header, long& statusCode) {
  std::string text;
  const CURLcode code = httpGetHeaders(url, text, statusCode);
  // The copy is made whatever the code says. A text of 1999 bytes gets its terminator at index
  // 1999; from 2000 bytes on the buffer is full and has none, so callers must bound their reads.
  if (header != nullptr) {
    const std::size_t n = std::min(text.size(), kHeaderBufferSize);
    std::memcpy(header, text.data(), n);
    if (n < kHeaderBufferSize) header[n] = '\0';
  }
  return code;
}

CURLcode CLibcurlTool::httpGet(const std::string& url, char* header, long& statusCode) {
  return httpGet(url, 0, 0, 0, header, statusCode);
}

// Transfer failures come back only as the code; unlike the probes, this does not call figureError.
CURLcode CLibcurlTool::httpGet(const std::string& url, std::string& body, bool /*flag*/) {
  return fetchToString(url, body, false, kSmallGetTimeoutMs);
}

// Static, so it needs no object and shares no handle with running downloads. The HTTP status is
// not examined: the result speaks of the transfer alone.
int CLibcurlTool::HttpPost(const std::string& url, const std::string& body, std::string& response,
                           const std::string& /*extra*/) {
  const curlx::Easy owner(curl_easy_init());
  CURL* curl = owner.get();
  if (curl == nullptr) {
    QMLOG(" curl easy init fail !!!");
    return CURLE_FAILED_INIT;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl does not copy POSTFIELDS; body has to stay alive and unchanged until the perform below
  // returns.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  // The explicit size lets a body contain zero bytes; without it libcurl would measure the body
  // with strlen.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, nullptr);
  transfer::CappedBody capped{&response};
  transfer::CollectCapped(curl, capped);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  CURLcode code = ApplyTransferRules(curl, url);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 8L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  if (code == CURLE_OK) code = curl_easy_perform(curl);
  return code;
}

// Looks the code up in the table and logs the first match; a code without an entry, such as
// CURLE_ABORTED_BY_CALLBACK, is logged by number. CURLE_OK has no entry either, so callers test
// for it first.
int CLibcurlTool::figureError(CURLcode code) {
  static const struct {
    CURLcode code;
    const char* message;
  } kMessages[] = {
      {CURLE_UNSUPPORTED_PROTOCOL, " ProtoControl Unsupport!"},
      {CURLE_FAILED_INIT, " Init Failed!"},
      {CURLE_URL_MALFORMAT, " Curl RemotePath Error"},
      {CURLE_NOT_BUILT_IN, " libcurl InitFailed，Please Try again!"},
      {CURLE_COULDNT_RESOLVE_PROXY, " Cannt resovlve proxy!"},
      {CURLE_COULDNT_RESOLVE_HOST, " cannt resovlve server!"},
      {CURLE_COULDNT_CONNECT, " Curl Connect Server Error"},
      {CURLE_WEIRD_SERVER_REPLY, " FTP服务器非法回复"},
      {CURLE_REMOTE_ACCESS_DENIED, " Acess Denied!"},
      {CURLE_FTP_ACCEPT_FAILED, " FTP连接失败"},
      {CURLE_FTP_WEIRD_PASS_REPLY, " FTP服务器未知回复"},
      {CURLE_FTP_ACCEPT_TIMEOUT, " FTP连接超时"},
      {CURLE_FTP_WEIRD_PASV_REPLY, " Curl unknow error!"},
      {CURLE_FTP_WEIRD_227_FORMAT, " Curl unknow error!"},
      {CURLE_FTP_CANT_GET_HOST, " 内部故障"},
      {CURLE_HTTP2, " HTTP2错误"},
      {CURLE_FTP_COULDNT_SET_TYPE, " FTP获取传输类型失败"},
      {CURLE_PARTIAL_FILE, " 服务器返回文件大小非法"},
      {CURLE_HTTP_RETURNED_ERROR, " HTTP请求错误"},
      {CURLE_WRITE_ERROR, " 接收数据错误"},
      {CURLE_UPLOAD_FAILED, " 上传数据错误"},
      {CURLE_READ_ERROR, " 本地文件读取错误"},
      {CURLE_OUT_OF_MEMORY, " 内存不足"},
      {CURLE_OPERATION_TIMEDOUT, " Curl Time out"},
      {CURLE_FTP_PORT_FAILED, " FTP端口失败"},
      {CURLE_RANGE_ERROR, " 请求的数据范围错误"},
  };
  for (const auto& entry : kMessages) {
    if (entry.code == code) {
      QMLOG(entry.message);
      return 1;
    }
  }
  QMLOG(" Curl Else Error: " << static_cast<int>(code));
  return 1;
}

std::string ResolveLocation(const std::string& base, const std::string& location) {
  const curlx::Url owner(curl_url());
  CURLU* url = owner.get();
  if (url == nullptr) return location;
  std::string resolved = location;
  // The order matters: once the handle holds the base, setting a relative URL resolves it against
  // that base. With a base path of /a/b.zip, "c.zip" becomes /a/c.zip on the same host.
  if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
    char* text = nullptr;
    if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK && text != nullptr) resolved = text;
    // The text belongs to libcurl's allocator and is already copied into resolved; curl_free
    // accepts null.
    curl_free(text);
  }
  return resolved;
}

void SetLogUploadEndpoint(const std::string& url) {
  std::lock_guard<std::mutex> lock(g_settingsLock);
  g_uploadEndpoint = url;
}

std::string LogUploadEndpoint() {
  std::lock_guard<std::mutex> lock(g_settingsLock);
  return g_uploadEndpoint;
}

std::string MakeUploadFileName(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  const std::string extension = dot == std::string::npos ? ".tmp" : path.substr(dot);
  return "NoName_" + LocalTimeStamp17() + extension;
}

int UploadLogFile(std::string path, std::string fileName, std::string productId, std::string version,
                  std::string catalogue) {
  if (path.size() < 5) return -1;
  // The form and header list outlive the handle that uses them.
  curlx::Mime form;
  curlx::Headers headers;
  const curlx::Easy owner(curl_easy_init());
  CURL* curl = owner.get();
  if (curl == nullptr) {
    std::cerr << "Failed to initialize cURL" << std::endl;
    return -2;
  }
  if (fileName.empty()) fileName = MakeUploadFileName(path);
  // A form can only be created for an existing handle, so the owner declared above is filled here.
  form.reset(curl_mime_init(curl));
  curl_mimepart* part = curl_mime_addpart(form.get());
  curl_mime_name(part, "file");
  curl_mime_filedata(part, path.c_str());
  // Must follow curl_mime_filedata, which sets the sent name to the base name of path.
  curl_mime_filename(part, fileName.c_str());
  part = curl_mime_addpart(form.get());
  curl_mime_name(part, "product_id");
  curl_mime_data(part, productId.c_str(), CURL_ZERO_TERMINATED);
  part = curl_mime_addpart(form.get());
  curl_mime_name(part, "version");
  curl_mime_data(part, version.c_str(), CURL_ZERO_TERMINATED);
  // The catalogue field is left out when empty, while product_id and version are sent even as
  // empty strings.
  if (!catalogue.empty()) {
    part = curl_mime_addpart(form.get());
    curl_mime_name(part, "catalogue");
    curl_mime_data(part, catalogue.c_str(), CURL_ZERO_TERMINATED);
  }
  curlx::AppendHeader(headers, "content-type:multipart/form-data");
  curlx::AppendHeader(headers, "Accept:*/*");
  std::string response;
  // One copy serves both the request and the proxy choice, so a concurrent SetLogUploadEndpoint
  // cannot split them.
  const std::string endpoint = LogUploadEndpoint();
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, form.get());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl, CURLOPT_URL, endpoint.c_str());
  transfer::CappedBody capped{&response};
  transfer::CollectCapped(curl, capped);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kUploadConnectTimeoutS);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kUploadTimeoutS);
  CURLcode code = ApplyTransferRules(curl, endpoint);
  if (code == CURLE_OK) code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  std::cout << "Response from server:\n"
            << response << std::endl;
  // Only status 200 counts, so a 204 gives -3. If the rules failed and nothing was sent, code
  // alone already leads to -3.
  return code == CURLE_OK && status == 200 ? 0 : -3;
}
