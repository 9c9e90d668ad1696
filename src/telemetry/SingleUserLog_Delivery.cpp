// CSingleUserLog: the delivery thread and its exit.
#include "ExportedFunctions.h"
#include "Logger.h"
#include "SingleUserLog.h"
#include "platform/ThreadStart.h"

namespace {

constexpr std::chrono::milliseconds kCutOffGrace{1500};

}  // namespace

// Asks up to three times, stopping at the first answer that holds either value; the strings are
// not used here. After three empty answers delivery starts all the same.
void CSingleUserLog::EstablishIdentity() {
  if (webLog_ == nullptr) return;
  for (int attempt = 0; attempt < 3 && !abandon_; ++attempt) {
    std::string guid;
    std::string userId;
    webLog_->GetUserInfo(guid, userId);
    if (!guid.empty() || !userId.empty()) return;
  }
}

// exitRequested_ is tested only when both queues are empty, so an ordinary exit drains them first,
// requeued failures included, while abandon_ ends the loop after the current send. A round takes
// at most one event from each queue, so a long queue cannot starve the other.
void CSingleUserLog::UserLogManagerThread() {
  EstablishIdentity();
  while (!abandon_) {
    if (ga4Queue_.Empty() && funnelQueue_.Empty()) {
      if (exitRequested_) break;
      // Idle: sleep until the next poll, or at once when asked to end.
      std::unique_lock<std::mutex> lock(threadMutex_);
      wake_.wait_for(lock, std::chrono::milliseconds(settings_.idlePollMs),
                     [this] { return exitRequested_.load() || abandon_.load(); });
      continue;
    }
    DeliverNext(ga4Queue_, true);
    DeliverNext(funnelQueue_, false);
  }
  // Set under the mutex that both waiters on done_ hold for their test, the exit watch and
  // WaitThreadForExit; hence notify_all.
  std::lock_guard<std::mutex> lock(threadMutex_);
  threadDone_ = true;
  done_.notify_all();
}

void CSingleUserLog::DeliverNext(CUserLogQueue& queue, bool ga4) {
  UserLogItem item;
  if (abandon_ || !queue.TryPop(item, LockWait())) return;
  if (webLog_ == nullptr) return;  // no reporting object: the event is dropped
  if (item.body.empty() && item.funnel) {
    item.body = FunnelEventDocument(*item.funnel);
    item.funnel.reset();  // a retry sends the same text
  }
  const int rc = ga4 ? SendGa4Hit(item.category, item.action, item.label) : webLog_->SoftDataReport(item.body);
  if (rc != 0 && !abandon_) HandleFailure(queue, ga4, std::move(item), rc);
}

// An event that keeps failing goes back with retries 1, 2 and then 3, so it is sent at most four
// times.
void CSingleUserLog::HandleFailure(CUserLogQueue& queue, bool ga4, UserLogItem item, int result) {
  int tries = item.retries;
  // Copied first because the push moves item away before the log needs them.
  const std::string category = item.category;
  const std::string action = item.action;
  if (tries < 3) {
    item.retries = tries + 1;
    // Behind what was queued meanwhile; dropped when the lock is not free in time.
    if (queue.TryPush(std::move(item), LockWait())) ++tries;
  }
  if (tries != 3) return;
  if (ga4) {
    QMLOG(" send ga4 fail in ga4 queue, retry is max, retcode = " << result << ", " << category << "###"
                                                                  << action);
  } else {
    QMLOG(" send funnel fail in funnel queue, retry is max, retcode = " << result << ", " << category
                                                                        << "###" << action);
  }
}

void CSingleUserLog::BeginExit() {
  std::lock_guard<std::mutex> lock(threadMutex_);
  // A second call neither moves the deadline nor starts another watch.
  if (disabled_ || exitDeadline_) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.closeBudgetMs);
  exitDeadline_ = deadline;
  exitWatch_ = platform::StartThread([this, deadline] {
    std::unique_lock<std::mutex> watch(threadMutex_);
    if (done_.wait_until(watch, deadline, [this] { return threadDone_ || destroying_; })) return;
    // Released so that the delivery thread can take it to finish, and because the relock below
    // must not lock a mutex this thread still holds.
    watch.unlock();
    QMLOG(" Telemetry cut off at exit: the send in flight ends, what is queued is dropped");
    // Set before the cancel, so that the send it makes fail is not requeued.
    abandon_ = true;
    if (webLog_ != nullptr) webLog_->CancelTransfers();
    std::lock_guard<std::mutex> relock(threadMutex_);
    wake_.notify_all();
  });
}

bool CSingleUserLog::WaitThreadForExit() {
  QMLOG(" CSingleUserLog WaitThreadForExit");
  exitRequested_ = true;
  // Taking the mutex between setting the flag and notifying keeps the idle thread from missing the
  // wake-up between its test and its sleep.
  std::unique_lock<std::mutex> lock(threadMutex_);
  wake_.notify_all();
  if (!thread_.joinable()) return true;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.exitWaitMs);
  // After the cut-off a transfer notices it within a second (libcurl's
  // progress calls); the delivery thread then ends.
  if (exitDeadline_) until = std::min(until, *exitDeadline_ + kCutOffGrace);
  const bool ended = done_.wait_until(lock, until, [this] { return threadDone_; });
  lock.unlock();
  if (ended) thread_.join();
  return true;
}
