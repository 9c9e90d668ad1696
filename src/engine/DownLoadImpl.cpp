/*
 * Drives one file download from the calling thread and, as a separate step, checks a file by its
 * MD5. SuperDownloadFile starts a CDownloader and polls its figures until the driver stops by
 * itself or a condition ends the run: a changed remote file, no progress, too many CDN failures,
 * cancellation or a lost network. Early ends go through stopRun, the driver's own stop through
 * finishSelfStoppedRun; both take the CDN report before the tasks are freed.
 */
#include "DownLoadImpl.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "CDownloader.h"
#include "FuntionImpl.h"
#include "Logger.h"
#include "SliceRules.h"
#include "UrlRules.h"
#include "platform/NetworkState.h"
#include "platform/PrivateFiles.h"

namespace {

constexpr std::int64_t kPackageMinimum = 1048576;

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::int64_t LocalFileSize(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

}  // namespace

// The events object is kept by reference and must outlive this one.
CDownLoadImpl::CDownLoadImpl(DownloadTimings timings, IDownloadEvents& events)
    : m_timings(std::move(timings)), m_events(events) {}

// sysconf returns -1 when the count is unknown; one processor is assumed then.
int CDownLoadImpl::WorkerCount() {
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  return WorkerCountFor(processors > 0 ? static_cast<int>(processors) : 1);
}

bool CDownLoadImpl::networkAlive() const {
  return m_timings.networkAlive ? m_timings.networkAlive() : platform::IsNetworkAlive();
}

// Ends the run early and passes result through, so callers can return it directly. The report is
// built before releaseRun, which frees the tasks it reads.
int CDownLoadImpl::stopRun(CDownloader& driver, std::string& cdnReport, int result) {
  driver.setStatus(CDownloader::kStop);
  if (!driver.waitDispatcherEnded(m_timings.dispatcherWaitMs)) {
    QMLOG(" dispatch thread still running after wait, waiting for it to end");
  }
  cdnReport = driver.makeCdnReport();
  driver.releaseRun();
  return result;
}

int CDownLoadImpl::SuperDownloadFile(const std::string& url, const std::string& localPath, std::string& cdnReport,
                                     bool packageFlag) {
  const bool cdnUrl = IsCdnUrl(url);
  const int workers = m_timings.workerCount > 0 ? m_timings.workerCount : WorkerCount();
  CDownloader driver(url, localPath, localPath + ".xml", workers, m_timings, m_events);
  const EnumErrorCode init = driver.downloadInit("Download", packageFlag ? 1 : 0);
  // The driver's dispatch thread already exists at this point, so a failed init also has to go
  // through stopRun.
  if (init != Completed) return stopRun(driver, cdnReport, init);

  driver.setStatus(CDownloader::kRun);
  m_events.SliceDownloading();
  std::int64_t lastDownloaded = 0;
  std::int64_t lastTick = TickCountMs();
  double slowest = 102400.0;
  double fastest = 0.0;
  bool networkLost = !networkAlive();
  while (!networkLost) {
    const DownloadInfo info = driver.info();
    if (info.downloaded > lastDownloaded) {
      if (info.tick - lastTick > 0) {
        // Megabytes per second since the last gain: 5242880 bytes in 2000 ms is 5 / 2 = 2.5. The
        // test above keeps a zero interval out of the division.
        const double speed = (info.downloaded - lastDownloaded) / 1024.0 / 1024.0 / ((info.tick - lastTick) / 1000.0);
        fastest = std::max(fastest, speed);
        slowest = std::min(slowest, speed);
      }
      lastDownloaded = info.downloaded;
      lastTick = info.tick;
    }
    if (driver.remoteChanged()) {
      // The run is stopped and its workers released before the files they write to are discarded.
      stopRun(driver, cdnReport, RemoteChanged);
      CDownloadTaskManager::DiscardChangedFile(url, localPath, localPath + ".xml");
      return RemoteChanged;
    }
    // A gain in this turn has just set lastTick to info.tick, so the limit counts from the last
    // gain. A tick older than lastTick gives a negative difference, which is no stall.
    if (info.downloaded == lastDownloaded && info.tick - lastTick >= m_timings.noProgressMs) {
      QMLOG("too long no speed:");
      return stopRun(driver, cdnReport, NoProgress);
    }
    // With 10 tasks the run survives 30 failed attempts and ends at 31; other URLs have no such
    // limit in this loop.
    if (cdnUrl && info.failedAttempts > 3 * driver.taskCount()) {
      QMLOG(" ---cdn fail:" << info.failedAttempts << " > 3 * " << driver.taskCount());
      return stopRun(driver, cdnReport, CdnFailed);
    }
    if (m_timings.cancel && m_timings.cancel->load()) {
      QMLOG(" download cancelled");
      return stopRun(driver, cdnReport, NoProgress);
    }
    // Tested after the failure checks, so a failure seen in the same turn decides the result.
    if (driver.status() == CDownloader::kStop)
      return finishSelfStoppedRun(driver, localPath, cdnReport, packageFlag, slowest, fastest);
    if (packageFlag && m_progress) m_progress(info.downloaded, driver.contentLength());
    networkLost = !networkAlive();
    // Sleep until the driver stops or the next turn is due: a stalled
    // download costs no processor time.
    if (!networkLost) driver.waitStatusChange(m_timings.watchPeriodMs);
  }
  QMLOG("network is  no  alive");
  stopRun(driver, cdnReport, NetworkDown);
  std::this_thread::sleep_for(std::chrono::milliseconds(m_timings.networkLostPauseMs));
  return NetworkDown;
}

int CDownLoadImpl::finishSelfStoppedRun(CDownloader& driver, const std::string& localPath, std::string& cdnReport,
                                        bool packageFlag, double slowest, double fastest) {
  if (!driver.waitDispatcherEnded(m_timings.dispatcherWaitMs)) {
    QMLOG(" dispatch thread still running after wait, waiting for it to end");
  }
  cdnReport = driver.makeCdnReport();
  const std::int64_t length = driver.contentLength();
  const bool running = driver.runningFlag();
  driver.releaseRun();
  const DownloadInfo info = driver.info();
  if (info.downloaded < length) {
    QMLOG(" lenth is error, less than remote file.");
    return LengthShort;
  }
  // Every byte was written, but into a package that was removed or cut short
  // under the run: the file on disk does not hold them.
  if (LocalFileSize(localPath) < length) {
    QMLOG(" [Error]: "
          << "package file is shorter than the remote file, removed or cut during the download");
    return LengthShort;
  }
  // The minimum applies to packages only: a complete one of 1048575 bytes is still refused.
  if (packageFlag && LocalFileSize(localPath) < kPackageMinimum) return PackageTooSmall;
  if (!running) {
    if (packageFlag && m_progress) m_progress(length, length);
    return Completed;
  }
  // 10485760 bytes in 4000 ms is 2621440 bytes per second, logged as 2.5MB/s. Zero elapsed time
  // gives 0 instead of a division by zero.
  const double average = info.elapsed > 0 ? static_cast<double>(info.downloaded) / info.elapsed * 1000 : 0;
  QMLOG(" Average speed: " << Format("%.1fMB/s", std::floor(average / 1048576 * 100) / 100));
  QMLOG(" Download speed range " << Format("%.1f MB/s", slowest) << " - " << Format("%.1f MB/s", fastest));
  return Completed;
}

// An empty string means the file could not be opened or read; an empty file still yields a real
// digest. Reading in 1 MiB blocks keeps memory use fixed whatever the file size.
std::string CDownLoadImpl::FileMd5(const std::string& filePath) {
  const platform::UniqueFd file(open(filePath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) return "";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  std::vector<unsigned char> block(1048576);
  for (;;) {
    const ssize_t n = read(file.get(), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return "";  // a digest of part of the file is no digest of it
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), block.data(), static_cast<std::size_t>(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &size);
  return HexLower(digest, size);
}

bool CDownLoadImpl::WriteMd5Marker(const std::string& markerPath, const std::string& content) {
  platform::UniqueFd side = platform::OpenPrivateFd(markerPath, true);
  const bool written = side.valid() && platform::WriteAll(side.get(), content);
  // Closed before the test even when the write failed; its result counts too, since some file
  // systems report write errors only at close.
  const bool closed = side.Close();
  if (written && closed) return true;
  QMLOG(" write md5 marker " << markerPath << " failed, errno " << errno);
  // A marker cut short must not vouch for the package at the next start.
  unlink(markerPath.c_str());
  return false;
}

bool CDownLoadImpl::checkMD5(std::string filePath, std::string expected, std::string extra, std::string marker) {
  const std::string digest = FileMd5(filePath);
  if (digest.empty()) {
    // Not the digest of no data: a file that cannot be read fails the check,
    // whatever the expected values are, and leaves no marker.
    QMLOG(" MD5 of file " << filePath << " cannot be read, errno " << errno);
    unlink((filePath + ".db").c_str());
    return false;
  }
  QMLOG(" MD5 of file " << filePath << " is " << digest);
  // Written whether or not the digest matches, and a failed write does not change the result.
  // Either of the two given digests is accepted, by exact string comparison.
  WriteMd5Marker(filePath + ".db", marker + "###" + digest);
  return digest == expected || digest == extra;
}
