/*
 * Queries the configuration service, cuts the Downloader element out of the reply and brings the
 * record to ready. The record's downloadInfoXml carries the reply from getDownloadInfoXml to
 * parseDownloadInfoXml, so a reply fetched by one thread can be parsed by the other.
 * AsyncGetCbsInfo and MakeConfigurationReady take turns on exchange, and abandoned tells the first
 * to stop early. The endpoints sit behind a separate mutex and are copied for each query.
 */
#include "ConfigurationService.h"

#include <cstdio>

#include "BuildSettings.h"
#include "CLibcurlTool.h"
#include "FuntionImpl.h"
#include "Logger.h"
#include "InstallEventLog.h"
#include "TestSettings.h"
#include "UrlRules.h"

namespace {

std::mutex g_endpointsMutex;
ConfigQueryEndpoints g_endpoints{build::kConfigServiceHost, build::kConfigMirrorHost, build::kConfigTestHost};

// Length of the opening tag, so the search for the closing tag starts right behind it.
constexpr std::size_t kMinEndTagDistance = 12;

std::string HostOf(const std::string& base) {
  const auto start = base.find("//");
  const std::string rest = start == std::string::npos ? base : base.substr(start + 2);
  // Port and path are cut off: "host:8080/x" gives "host".
  return rest.substr(0, rest.find_first_of("/:"));
}

void ReportTransferError(CURLcode code, InstallEventLog& events) {
  if (code == CURLE_COULDNT_RESOLVE_HOST) events.FlowError("DL003");
  else if (code == CURLE_OPERATION_TIMEDOUT) events.FlowError("DL002");
}

}  // namespace

ConfigQueryEndpoints QueryEndpoints() {
  std::lock_guard<std::mutex> lock(g_endpointsMutex);
  return g_endpoints;
}

void SetQueryEndpoints(const ConfigQueryEndpoints& endpoints) {
  std::lock_guard<std::mutex> lock(g_endpointsMutex);
  g_endpoints = endpoints;
}

std::string BuildQueryUrl(const std::string& base, int languageId, int downloaderId, int siteId, float osVersion) {
  char url[512] = {};
  // snprintf cuts a longer address to 511 characters and keeps the terminator.
  std::snprintf(url, sizeof url, "%s/queryDownloaderV2?LanguageId=%d&SoftWareID=%d&SiteID=%d%s", base.c_str(),
                languageId, downloaderId, siteId, osVersion < 10.0f ? "&package_type=5" : "");
  return url;
}

std::string ExtractDownloaderElement(const std::string& reply) {
  const auto start = reply.find("<Downloader>");
  if (start == std::string::npos) return "";
  const auto end = reply.find("</Downloader>", start + kMinEndTagDistance);
  if (end == std::string::npos) return "";
  return reply.substr(start, end + std::string("</Downloader>").size() - start);
}

int CConfigure::getDownloadInfoXml(bool sync, bool mirror, CSingleUserLog& log) {
  // A stored reply gives 0 here, the same as a failed query. Callers therefore use the result only
  // to decide on the mirror attempt and then parse whatever is stored.
  if (downloadInfoXml && !downloadInfoXml->empty()) return 0;
  const std::int64_t started = TickCountMs();
  float osVersion = 0;
  const std::string osName = GetOSName(osVersion);
  const ConfigQueryEndpoints endpoints = QueryEndpoints();
  const bool test = IsTestEnv();
  // In the test environment mirror does not change the address, so a second attempt goes to the
  // same endpoint.
  const std::string base = test ? endpoints.test : mirror ? endpoints.mirror : endpoints.primary;
  const char* label = test ? "test" : mirror ? "cn" : "com";
  queryUrl = BuildQueryUrl(base, Language_id, Downloader_id, Site_id, osVersion);

  std::string reply;
  CURLcode code = CURLE_OK;
  {
    CLibcurlTool tool;  // one transfer object per query, bounded to 5 seconds
    code = tool.httpGet(queryUrl, reply, false);
  }
  InstallEventLog events(log);
  ReportTransferError(code, events);
  QMLOG(" GetCbsInfo New interface V2(" << (sync ? "Sync " : "Async ") << label << "): " << code << ", " << reply.size()
                                        << ", " << osName << ", " << osVersion);
  const auto seconds = static_cast<unsigned>((TickCountMs() - started) / 1000);
  events.ConfigurationQueried(sync, seconds);
  // The element decides success, not the transfer code; a reply without one leaves downloadInfoXml
  // as it was.
  std::string element = ExtractDownloaderElement(reply);
  if (element.empty()) return 0;
  downloadInfoXml = std::move(element);
  events.ConfigurationReceived(HostOf(mirror ? endpoints.mirror : endpoints.primary));
  return 1;
}

void AsyncGetCbsInfo(CConfigure& config, std::mutex& exchange, const std::atomic<bool>& abandoned,
                     CSingleUserLog& log) {
  std::lock_guard<std::mutex> lock(exchange);
  const int first = config.getDownloadInfoXml(false, false, log);
  if (!abandoned && first != 1) config.getDownloadInfoXml(false, true, log);
  // A reply that has already arrived stays in downloadInfoXml, where the worker finds it and needs
  // no query of its own.
  if (abandoned) {
    QMLOG(" GetDownloaderInfo(Async) abandon");
    return;
  }
  config.parseDownloadInfoXml();
}

void MakeConfigurationReady(CConfigure& config, std::mutex& exchange, std::atomic<bool>& abandoned,
                            const IConfigItemSource& window, CSingleUserLog& log) {
  // Set before waiting for the lock: a background thread still in its first query then skips the
  // mirror attempt, which shortens the wait.
  abandoned = true;
  std::lock_guard<std::mutex> lock(exchange);
  // The background thread may have finished the parse already; parsing again would add its
  // candidate URLs a second time.
  if (config.status != CConfigure::kReady) {
    if (config.getDownloadInfoXml(true, false, log) != 1) config.getDownloadInfoXml(true, true, log);
    config.parseDownloadInfoXml();
    if (config.status != CConfigure::kReady) config.loadFromLayout(window, true);
  }
  if (config.status == CConfigure::kReady) config.printContent();
}
