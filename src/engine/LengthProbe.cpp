#include "LengthProbe.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "CLibcurlTool.h"
#include "LengthMemo.h"
#include "Logger.h"
#include "SliceRules.h"

namespace {

constexpr int kProbeLimit = 10;

// Size of the filesystem that will hold the package (0 when unknown): its
// folder, or the nearest folder above it that exists.
std::int64_t DiskBytesFor(const std::string& packagePath) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::path(packagePath).parent_path();
  while (!folder.empty() && !std::filesystem::exists(folder, ec) && folder != folder.parent_path()) {
    folder = folder.parent_path();
  }
  const std::filesystem::space_info space = std::filesystem::space(folder.empty() ? "." : folder, ec);
  if (ec || space.capacity == static_cast<std::uintmax_t>(-1)) return 0;
  return static_cast<std::int64_t>(std::min<std::uintmax_t>(space.capacity, INT64_MAX));
}

}  // namespace

LengthProbe::LengthProbe(const std::string& url, const std::string& localPath, const DownloadTimings& timings,
                         IDownloadEvents& events)
    : m_url(url), m_localPath(localPath), m_timings(timings), m_events(events) {}

std::int64_t LengthProbe::getContentLength(CURLcode& code, std::string& cdnResult, int logFlag) {
  if (const LengthMemo::Entry cached = LengthMemo::Process().Lookup(m_url); cached.length != 0) {
    cdnResult.clear();
    m_validators = cached.validators;
    return static_cast<std::int64_t>(cached.length);
  }
  return askContentLength(code, cdnResult, logFlag);
}

void LengthProbe::reportCdn(const std::string& headers, std::string& cdnResult) {
  const ProbeCdn cdn = FindProbeCdn(headers);
  if (cdn.cloudflare) {
    QMLOG(" Cdn result: " << cdn.cacheStatus << ", " << cdn.dataCentre);
    m_events.CdnStatus(cdn.dataCentre + "/" + cdn.cacheStatus);
  } else if (cdn.xCache) {
    cdnResult = cdn.xCacheValue;
    QMLOG(" Cdn result: " << cdnResult);
    m_events.CdnStatus(cdnResult);
  }
}

std::int64_t LengthProbe::askContentLength(CURLcode& code, std::string& cdnResult, int logFlag) {
  code = CURLE_OK;
  CLibcurlTool tool(m_timings);
  // One limit for the probe and all its hops, so a chain of slow redirects
  // costs no more than one slow reply.
  const std::int64_t deadline = TickCountMs() + m_timings.probeTimeoutMs;
  for (int probes = 1;; ++probes) {
    std::string headers;
    long status = 0;
    const std::int64_t left = deadline - TickCountMs();
    if (left <= 0) {
      QMLOG(" [Error]: "
            << "length probe out of time after " << probes - 1 << " hops");
      code = CURLE_OPERATION_TIMEDOUT;
      cdnResult.clear();
      return 0;
    }
    QMLOG(" before getContentLength GetHeader");
    code = tool.httpGetHeaders(m_url, headers, status, left);
    QMLOG(" after getContentLength GetHeader");
    reportCdn(headers, cdnResult);
    if (status == CLibcurlTool::kProxyAuthRequired) {
      // The proxy's verdict on the credentials: asking again gets the same.
      QMLOG(" [Error]: "
            << "proxy authentication failed (407): the proxy refused the credentials");
      m_proxyRefused = true;
      cdnResult.clear();
      return 0;
    }
    // A probe cut short (by its deadline, say) may still hold a status line
    // and a length: half a reply is no answer.
    if (status != 200 || code != CURLE_OK) {
      cdnResult.clear();
      return 0;
    }
    bool redirected = false;
    const std::string location(TrimBlanks(FindHeaderRaw(headers, "Location", &redirected)));
    if (!redirected) {
      const std::int64_t length = LengthFromProbeHeaders(headers);
      if (logFlag != 0) QMLOG(" Get Contentlength = " << length);
      if (length == 0) return 0;
      // Slicing an absurd length would mean millions of tasks for a file no
      // disk here can hold: that answer is a failed probe.
      if (!PlausiblePackageLength(length, DiskBytesFor(m_localPath))) {
        QMLOG(" [Error]: "
              << "content length " << length << " refused, larger than the disk or 1 TiB");
        return 0;
      }
      m_validators = FinalHopValidators(headers);
      LengthMemo::Process().Remember(m_url, static_cast<std::uint64_t>(length), m_validators);
      if (logFlag != 0)
        QMLOG(" Probe validators: etag " << m_validators.etag << ", last-modified " << m_validators.lastModified);
      return length;
    }
    m_url = ResolveLocation(m_url, location);
    // Probes are bounded even when no transfer reports too many redirects
    // (a 200 carrying a Location to itself would otherwise loop for ever).
    if (probes >= kProbeLimit) {
      if (logFlag != 0) QMLOG(" Get Contentlength = " << 0 << ", error CURLE_TOO_MANY_REDIRECTS");
      code = CURLE_TOO_MANY_REDIRECTS;
      cdnResult.clear();
      return 0;
    }
  }
}

std::int64_t LengthProbe::probeLength(CURLcode& code, std::string& cdnResult, int logFlag,
                                      std::vector<std::string>* records) {
  const std::int64_t start = TickCountMs();
  m_proxyRefused = false;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (attempt > 0 && TickCountMs() - start >= m_timings.probeBudgetMs) {
      QMLOG(" [Error]: "
            << "length probes stopped after " << attempt << " tries, " << TickCountMs() - start << " ms");
      break;
    }
    // Generation may use a remembered answer; verification (records null)
    // checks the saved length and so asks the server afresh.
    const std::int64_t length = records != nullptr ? getContentLength(code, cdnResult, logFlag)
                                                   : askContentLength(code, cdnResult, logFlag);
    if (length > 0) {
      if (records != nullptr) records->push_back("Success");
      return length;
    }
    if (records != nullptr) records->push_back("error:" + std::to_string(static_cast<int>(code)));
    if (m_proxyRefused) break;
    if (attempt + 1 < kTries) std::this_thread::sleep_for(std::chrono::milliseconds(m_timings.probeRetryPauseMs));
  }
  return 0;
}

std::int64_t LengthProbe::measure(const std::string& tag, CURLcode& code, std::string& cdnResult, int logFlag) {
  std::vector<std::string> records;
  const std::int64_t length = probeLength(code, cdnResult, logFlag, &records);
  records.resize(kTries, "Null");
  if (!tag.empty()) {
    std::string joined;
    for (const auto& record : records) {
      if (!joined.empty()) joined += "/";
      joined += record;
    }
    joined = joined.substr(0, 2047);
    m_events.ProbeTries(joined);
    QMLOG(" GetSize: " << tag << ", " << joined);
  }
  return length;
}

void LengthProbe::Forget(const std::string& url) { LengthMemo::Process().Forget(url); }
