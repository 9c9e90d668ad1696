/*
 * Classifies package URLs by plain text search, without a URL parser, and derives the local
 * installer name from them. GetDownloadAddressType builds on GetUrlHost, FirstServiceUrl on
 * IsCdnUrl and InstallerFileNameFor on IsExeUrl, so a change in a helper shifts its callers'
 * answers too. Nothing here keeps state.
 */
#include "UrlRules.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "BuildSettings.h"
#include "platform/SafeNames.h"

bool IsCdnUrl(const std::string& url) {
  return url.find("//cdn.") != std::string::npos || url.find("//dl.") != std::string::npos;
}

std::string GetUrlHost(const std::string& url) {
  const auto dot = url.find('.');
  if (url.empty() || dot == std::string::npos) return "";
  const auto end = url.find('/', dot);
  const auto slash = url.rfind('/', dot);
  if (end == std::string::npos || slash == std::string::npos) return "";
  std::string host = url.substr(slash + 1, end - slash - 1);
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  return host;
}

int GetDownloadAddressType(const std::string& url) {
  const std::string host = GetUrlHost(url);
  // The order of the tests decides: a host starting "dl." is 10 even when it contains "ali", and
  // the "ali" search outranks the secondary host.
  if (host.size() < 2 || host.rfind("dl.", 0) == 0 || host.rfind("cdn.", 0) == 0) return 10;
  for (const char* regional : build::kRegionalCdnHosts) {
    if (host == regional) return 12;
  }
  if (host.find("ali") != std::string::npos) return 12;
  if (host == build::kSecondaryCdnHost) return 13;
  return 11;
}

bool IsWebUrl(const std::string& url) {
  const auto startsWith = [&url](std::string_view scheme) {
    // The strict comparison refuses a bare scheme and keeps std::equal inside url.
    return url.size() > scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
             return a == std::tolower(static_cast<unsigned char>(b));
           });
  };
  return startsWith("http://") || startsWith("https://");
}

bool IsExeUrl(const std::string& url) {
  // The length test comes first because size() - 4 would wrap around for shorter texts.
  return url.size() <= 3 || url.compare(url.size() - 4, 4, ".exe") == 0;
}

std::string InstallerFileNameFor(const std::string& extraUrl, const std::string& version) {
  // Without a slash rfind gives npos, and npos + 1 is 0, so the whole text is kept. A last segment
  // "tool.setup.exe" with version "2.1" becomes "tool.setup_2.1.exe".
  std::string name = extraUrl.substr(extraUrl.rfind('/') + 1);
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  name += "_" + version + (IsExeUrl(extraUrl) ? ".exe" : ".apk");
  // The version comes from the server: a name starting ".." is refused too,
  // so no reading of it climbs out of the work folder.
  return platform::IsPlainFileName(name) && name.rfind("..", 0) != 0 ? name : "";
}

std::string FirstServiceUrl(const std::vector<std::string>& urls) {
  for (const std::string& url : urls) {
    if (!IsCdnUrl(url)) return url;
  }
  return "";
}
