/*
 * Talks to the user service by GET: it finds the base address, settles who the user is and sends
 * usage records as a query string. GetUserInfo has to come first, since ReportUsage refuses to
 * send while guid_ is empty. Lookups that fail are repeated at once for a fixed number of tries,
 * and the earlier values stay if none succeeds. Shared fields are used under mutex_, which is not
 * held during a request, and cancel_ is passed to each request so that one flag ends them all.
 */
#include "WebLog.h"

#include <cstdio>

#include "Geolocation.h"
#include "Guid.h"
#include "HttpGetText.h"

namespace {

constexpr const char* kIdentityGuid = "guid";
constexpr const char* kIdentityUserId = "user_id";
constexpr const char* kNewUserId = "1001";

std::string Digits8(int value) {
  // The width counts the sign: 42 gives "00000042", -5 gives "-0000005".
  char text[24];
  std::snprintf(text, sizeof text, "%08d", value);
  return text;
}

}  // namespace

// serviceBase_ reads the member endpoints_ because the parameter has been moved from; this relies
// on endpoints_ being declared before it, as cancel_ is before http_.
WebLog::WebLog(report::Endpoints endpoints, report::Host host, std::string baseFolder)
    : endpoints_(std::move(endpoints)),
      host_(std::move(host)),
      baseFolder_(std::move(baseFolder)),
      created_(std::chrono::steady_clock::now()),
      http_(&cancel_),
      serviceBase_(endpoints_.userServiceDefault) {}

void WebLog::CancelTransfers() { cancel_ = true; }

std::string WebLog::ServiceBaseAddress() const {
  platform::MutexLock lock(mutex_);
  return serviceBase_;
}

void WebLog::ResolveServiceBase() {
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string text;
    if (HttpGetText(endpoints_.userAddressFile, text, &cancel_) != 0) continue;
    platform::MutexLock lock(mutex_);
    serviceBase_ = text.find("http") != std::string::npos ? text : endpoints_.userServiceDefault;
    return;
  }
}

bool WebLog::QueryUser(const std::string& recordGuid, const std::string& recordUserId) {
  const std::string url = ServiceBaseAddress() + "/QueryUser?guid=" + recordGuid;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string answer;
    if (HttpGetText(url, answer, &cancel_) != 0) continue;
    platform::MutexLock lock(mutex_);
    guid_ = recordGuid;
    userId_ = answer.empty() ? recordUserId : answer;
    // An empty answer is taken as an unknown user: false sends GetUserInfo on to CreateUser, which
    // keeps the guid_ set here and replaces the user id.
    return !answer.empty();
  }
  return true;  // service unreachable: keep what we had, create nobody
}

void WebLog::CreateUser() {
  {
    platform::MutexLock lock(mutex_);
    report::Guid guid;
    if (guid_.empty() && report::NewGuid(guid)) guid_ = report::FormatUserGuid(guid);
  }
  // Done between two locked blocks, because the lookup takes mutex_ itself and waits on the
  // network.
  if (!LocationKnown()) LookUpLocation();
  std::string guid;
  {
    platform::MutexLock lock(mutex_);
    userId_ = kNewUserId;
    guid = guid_;
  }
  // Without a writable record the identity serves this object only.
  host_.writeIdentity(kIdentityGuid, guid);
  host_.writeIdentity(kIdentityUserId, kNewUserId);
}

int WebLog::GetUserInfo(std::string& guid, std::string& userId) {
  ResolveServiceBase();
  const std::string recordGuid = host_.readIdentity(kIdentityGuid);
  const std::string recordUserId = host_.readIdentity(kIdentityUserId);
  bool known = false;
  // Half a record counts as none: with a guid but no user id the service is not asked, CreateUser
  // keeps the guid and the id becomes 1001.
  if (recordGuid.empty() || recordUserId.empty()) {
    platform::MutexLock lock(mutex_);
    guid_ = recordGuid;
    userId_ = recordUserId;
  } else {
    known = QueryUser(recordGuid, recordUserId);
  }
  if (!known) CreateUser();
  platform::MutexLock lock(mutex_);
  guid = guid_;
  userId = userId_;
  return 0;
}

bool WebLog::LocationKnown() const {
  platform::MutexLock lock(mutex_);
  // An empty city does not cause another lookup.
  return !country_.empty() && !publicAddress_.empty();
}

void WebLog::LookUpLocation() {
  // Five tries of up to 30 s each can hold the caller for 150 s; a reply that does not parse uses
  // up a try too.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::string answer;
    report::Location location;
    if (HttpGetText(endpoints_.geolocation, answer, &cancel_) != 0) continue;
    if (!report::ParseGeolocation(answer, location)) continue;
    platform::MutexLock lock(mutex_);
    country_ = location.country;
    city_ = location.city;
    publicAddress_ = location.publicAddress;
    return;
  }
}

std::string WebLog::UsageUrl(int opId, int result, const std::string& resultData, int softwareId,
                             int languageId, int siteId, const std::string& curVersion,
                             const std::string& email, int activityId, int versionId) const {
  platform::MutexLock lock(mutex_);
  return serviceBase_ + "/AddUserLog?USER_ID=" + userId_ + "&OP_ID=" + Digits8(opId) +
         "&SoftWareID=" + Digits8(softwareId) + "&RegEmail=" + email + "&UseTime=" +
         (useTime_ != 0 ? std::to_string(useTime_) : "") + "&Location=" + country_ + "&City=" + city_ +
         "&OutIP=" + publicAddress_ + "&LanguageId=" + Digits8(languageId) + "&Result=" +
         Digits8(result) + "&ResultData=" + resultData + "&SiteID=" + Digits8(siteId) +
         "&CurVersion=" + curVersion + "&ActivityID=" + Digits8(activityId) +
         "&VersionID=" + Digits8(versionId);
}

int WebLog::ReportUsage(int opId, int result, const std::string& resultData, int softwareId,
                        int languageId, int siteId, const std::string& curVersion,
                        const std::string& email, int activityId, int versionId) {
  // The time is stored ahead of the checks, so it is updated even when this call returns -1. An
  // object 90.7 s old stores 90, and later reports repeat that 90 until the next 10202.
  if (opId == 10202) {
    const auto used = std::chrono::steady_clock::now() - created_;
    platform::MutexLock lock(mutex_);
    useTime_ = static_cast<unsigned>(std::chrono::duration_cast<std::chrono::seconds>(used).count());
  }
  if (opId == 0) return -1;
  {
    platform::MutexLock lock(mutex_);
    if (softwareId == 0 || guid_.empty()) return -1;
  }
  // A failed lookup does not stop the report; the location fields go out as they stand, empty if
  // never filled.
  if (!LocationKnown()) LookUpLocation();
  std::string answer;
  return HttpGetText(UsageUrl(opId, result, resultData, softwareId, languageId, siteId, curVersion,
                              email, activityId, versionId),
                     answer, &cancel_) == 0
             ? 0
             : -1;
}
