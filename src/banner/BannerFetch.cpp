/*
 * Fetches a banner list as JSON, downloads each listed picture and hands the ones that load to a
 * sink. GetCbsBanner supplies the URL and folder, and Run goes through FetchList, ParseBannerReply
 * and then FetchPicture for each banner with a URL. The sink gets StoreBanner for each picture as
 * it succeeds, but BannerReady only when the whole list did. Cancellation is checked before each
 * attempt and each download, and the result is the number of pictures stored so far.
 */
#include "BannerFetch.h"

#include <json/json.h>

#include <chrono>
#include <exception>
#include <memory>
#include <thread>

#include "CLibcurlTool.h"
#include "DownLoadImpl.h"
#include "EnumErrorCode.h"
#include "FuntionImpl_Banner.h"
#include "Logger.h"
#include "SingleUserLog.h"
#include "platform/SafeNames.h"

namespace {

std::string MemberText(const Json::Value& item, const char* key) {
  // A missing key reads as a null value, so absent and non-text members both give empty text. The
  // item must be an object, which ParseBannerReply checks first.
  const Json::Value& value = item[key];
  return value.isString() ? value.asString() : std::string();
}

int MemberSort(const Json::Value& item) {
  const Json::Value& value = item["sort"];
  // The -1 for a missing or non-integer "sort" goes on into the picture's file name, as in
  // "-1.png".
  return value.isInt() ? value.asInt() : -1;
}

// The "code" rule: any mention of the key "code" calls for a top-level
// object whose "code" is the integer 200.
bool CodeAccepted(const std::string& reply, const Json::Value& root) {
  // This searches the raw text, so a nested mention counts too: a bare list without the key
  // passes, while [{"code":200}] is refused because its root is an array.
  if (reply.find("\"code\"") == std::string::npos) return true;
  if (!root.isObject()) return false;
  const Json::Value& code = root["code"];
  return code.isInt() && code.asInt() == 200;
}

// Whole seconds, rounded down: 1999 ms gives 1.
std::int64_t SecondsSince(std::int64_t startMs) { return (TickCountMs() - startMs) / 1000; }

}  // namespace

bool ParseBannerReply(const std::string& reply, std::size_t maxBytes, std::vector<BannerRecord>& banners) {
  // Cleared first, so a refused reply leaves no banners from an earlier call.
  banners.clear();
  if (reply.size() > maxBytes) {
    QMLOG(" Get Cbs Ban fail: reply of " << reply.size() << " bytes is above " << maxBytes);
    return false;
  }
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  bool parsed = false;
  try {  // the reader throws past its nesting limit
    parsed = reader->parse(reply.data(), reply.data() + reply.size(), &root, &errors);
  } catch (const std::exception& e) {
    errors = e.what();
  }
  QMLOG(" Get Cbs Ban2: " << (parsed ? "1" : "0") << ", " << errors.size());
  // Error text alone is enough to refuse the reply, even when the parser reported success.
  if (!parsed || !errors.empty()) return false;
  if (!CodeAccepted(reply, root)) {
    QMLOG(" Get Cbs Ban fail: " << reply);
    return false;
  }
  // An accepted reply that is no list, such as {"code":200}, succeeds with no banners.
  if (!root.isArray()) return true;
  for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
    const Json::Value& item = root[i];
    BannerRecord banner;
    if (item.isObject()) {
      banner.bannerUrl = MemberText(item, "banner_url");
      banner.jumpUrl = MemberText(item, "jump_url");
      banner.prompt = MemberText(item, "prompt");
      banner.sort = MemberSort(item);
    }
    // An entry that is no object is still added, as an empty record. Run skips it but counts it,
    // so one good banner plus one such entry gives 1 of 2 and BannerReady is not called.
    banners.push_back(banner);
  }
  return true;
}

std::string BannerPicturePath(const std::string& workDir, int sort, const std::string& bannerUrl) {
  // The extension is everything from the last dot of the whole URL: sort 3 with a URL ending in
  // "a.png" gives "3.png", and a URL without a dot gives just "3".
  const std::size_t dot = bannerUrl.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : bannerUrl.substr(dot);
  // An extension of dots alone is no extension a picture has.
  const std::string name = std::to_string(sort) + ext;
  // The empty path tells FetchPicture to refuse the banner before it downloads anything.
  if (!platform::IsPlainFileName(name) || ext == "." || ext == "..") return {};
  const bool slash = !workDir.empty() && workDir.back() == '/';
  return workDir + (slash ? "" : "/") + name;
}

CBannerFetch::CBannerFetch(IBannerSink& sink, CSingleUserLog& log, BannerFetchSettings settings)
    : sink_(sink), log_(log), settings_(std::move(settings)) {}

int CBannerFetch::GetCbsBanner(int mainPid, int language) {
  QMLOG("get banner from server");
  const std::string url = FuntionImpl::GetBannerPicUrl(mainPid, language);
  return Run(url, log_.Paths().workDir);
}

bool CBannerFetch::FetchList(const std::string& url, std::string& reply) {
  CLibcurlTool tool;
  for (int attempt = 1; attempt <= settings_.attempts && !Cancelled(); ++attempt) {
    const std::int64_t start = TickCountMs();
    // A get function in the settings takes the place of the real HTTP request; its result is
    // compared with CURLE_OK in the same way.
    const int result = settings_.get ? settings_.get(url, reply) : tool.httpGet(url, reply, false);
    events_.BannerListTime(TimeBucketText(SecondsSince(start)));
    QMLOG(" Get Cbs Ban1: " << attempt << ", " << result << ", " << url.size() << ", " << reply.size());
    if (!reply.empty() && result == CURLE_OK) return true;
    // No pause follows the last attempt: three attempts have at most two pauses.
    if (attempt < settings_.attempts) std::this_thread::sleep_for(std::chrono::milliseconds(settings_.retryPauseMs));
  }
  // Text left by an attempt that did not end in CURLE_OK still counts as a reply here;
  // ParseBannerReply then decides whether it can be used.
  return !reply.empty();
}

bool CBannerFetch::FetchPicture(const BannerRecord& listed, const std::string& workDir, int index, int count,
                                int& successes) {
  // Works on a copy, so the sink receives the local path while the parsed list stays as it was.
  BannerRecord banner = listed;
  banner.localPath = BannerPicturePath(workDir, banner.sort, banner.bannerUrl);
  if (banner.localPath.empty()) {
    QMLOG(" Get Cbs Ban refused, extension leaves the folder: " << banner.bannerUrl);
    return false;
  }
  DownloadTimings timings = settings_.timings;
  // The size limit and the cancel signal are set on a copy of the timings, leaving the shared
  // settings unchanged for the next picture.
  timings.maxLengthBytes = settings_.maxPictureBytes;
  timings.cancel = settings_.cancel;
  for (int attempt = 1; attempt <= settings_.attempts && !Cancelled(); ++attempt) {
    QMLOG(" Get Cbs Ban4: " << index << "/" << count << ", " << attempt << "/" << settings_.attempts);
    const std::int64_t start = TickCountMs();
    std::string cdnReport;
    const int result =
        CDownLoadImpl(timings, downloadEvents_).SuperDownloadFile(banner.bannerUrl, banner.localPath, cdnReport, false);
    events_.BannerPicturesTime(TimeBucketText(SecondsSince(start)));
    QMLOG(" Get Cbs Ban5: " << result);
    // A failed download is tried again at once, without the pause FetchList makes. A file that
    // arrives but does not load uses up an attempt as well.
    if (result != Completed) continue;
    if (sink_.LoadBannerPicture(banner.localPath)) {
      ++successes;
      QMLOG(" Get Cbs Ban " << successes << " Success");
      sink_.StoreBanner(banner);
      return true;
    }
    QMLOG(" Get Cbs Ban " << successes << " Fail");
  }
  return false;
}

int CBannerFetch::Run(const std::string& url, const std::string& workDir) {
  std::string reply;
  if (!FetchList(url, reply)) return 0;
  std::vector<BannerRecord> banners;
  if (!ParseBannerReply(reply, settings_.maxReplyBytes, banners)) return 0;
  const int count = static_cast<int>(banners.size());
  int successes = 0;
  for (int i = 0; i < count; ++i) {
    const BannerRecord& banner = banners[i];
    QMLOG(" Get Cbs Ban3: " << banner.bannerUrl.size() << ", " << i << "/" << count);
    if (banner.bannerUrl.empty()) continue;
    // Leaves the loop rather than the method, so the pictures already stored are still counted in
    // the result.
    if (Cancelled()) break;
    FetchPicture(banner, workDir, i, count, successes);
  }
  // Without the count test an empty list would pass as 0 of 0 and announce banners that do not
  // exist.
  if (count > 0 && successes == count) {
    QMLOG(" Get Banner success");
    sink_.BannerReady();
  }
  return successes;
}
