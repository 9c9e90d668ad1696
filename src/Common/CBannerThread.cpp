/*
 * Runs one banner fetch at a time on a worker thread and keeps its results for the window. Start
 * and StartWith differ only in the fetch call they hand to Launch, which runs it with this object
 * as the sink. StoreBanner fills the map from the worker while Banners returns copies, so the two
 * sides share state only under mutex_; the cancel flag is atomic and needs no lock.
 */
#include "Common/CBannerThread.h"

#include "platform/ThreadStart.h"
#include "ui/ImageCache.h"
#include "ui/WindowImplBase.h"

CBannerThread::CBannerThread(ui::WindowImplBase* window, CSingleUserLog& log, BannerFetchSettings settings)
    : window_(window), log_(log), settings_(std::move(settings)) {
  if (!settings_.cancel) settings_.cancel = std::make_shared<std::atomic<bool>>(false);
}

// The worker uses this object, so it must end before the members go. Without an earlier Cancel
// this waits for the whole run.
CBannerThread::~CBannerThread() { Join(); }

template <typename Body>
bool CBannerThread::Launch(Body body) {
  platform::MutexLock lock(mutex_);
  if (running_ || settings_.cancel->load()) return false;
  // The worker clears running_ in its last locked step, so this join under the lock cannot wait
  // for a thread that still needs mutex_.
  if (thread_.joinable()) thread_.join();  // an earlier run that has ended
  running_ = true;
  thread_ = platform::StartThread([this, body] {
    CBannerFetch fetch(*this, log_, settings_);
    const int loaded = body(fetch);
    platform::MutexLock done(mutex_);
    lastResult_ = loaded;
    running_ = false;
  });
  return true;
}

bool CBannerThread::Start(int mainPid, int language) {
  return Launch([mainPid, language](CBannerFetch& fetch) { return fetch.GetCbsBanner(mainPid, language); });
}

bool CBannerThread::StartWith(const std::string& url, const std::string& workDir) {
  return Launch([url, workDir](CBannerFetch& fetch) { return fetch.Run(url, workDir); });
}

void CBannerThread::Cancel() { settings_.cancel->store(true); }

bool CBannerThread::Running() const {
  platform::MutexLock lock(mutex_);
  return running_;
}

void CBannerThread::Join() {
  std::thread thread;
  {
    platform::MutexLock lock(mutex_);
    // Moved out so that the wait holds no lock: the worker takes mutex_ to store banners and its
    // result, and would deadlock with a join that held it.
    thread = std::move(thread_);
  }
  if (thread.joinable()) thread.join();
}

std::map<int, BannerRecord> CBannerThread::Banners() const {
  platform::MutexLock lock(mutex_);
  return banners_;
}

std::string CBannerThread::FirstBannerExtension() const {
  platform::MutexLock lock(mutex_);
  const auto it = banners_.find(1);
  if (it == banners_.end()) return {};
  const std::string& path = it->second.localPath;
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a folder: "/a.b/pic" gives an empty result,
  // "/a.b/1.png" gives ".png".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

int CBannerThread::LastResult() const {
  platform::MutexLock lock(mutex_);
  return lastResult_;
}

// Decoded to check it, not kept: the carousel reads it again when it draws
// it into its own pictures.
bool CBannerThread::LoadBannerPicture(const std::string& path) {
  const QString name = QString::fromStdString(path);
  ui::ImageCache::Instance().Remove(name);  // a picture of an earlier run is read afresh
  return ui::ImageCache::Instance().Decodes(name);
}

void CBannerThread::StoreBanner(const BannerRecord& record) {
  platform::MutexLock lock(mutex_);
  banners_[record.sort] = record;
}

void CBannerThread::BannerReady() { ui::WindowImplBase::PostMessage(window_, kMsgBannerReady, 0, 0); }
