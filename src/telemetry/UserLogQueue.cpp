/*
 * Pushes and pops take a flag-based lock with a time limit, change the deque, and publish its new
 * size before letting go, so that Empty can read the size without the lock.
 */
#include "UserLogQueue.h"

CUserLogQueue::CUserLogQueue(std::string lockName) : lockName_(std::move(lockName)) {}

bool CUserLogQueue::Acquire(std::chrono::milliseconds wait) {
  // Fixed once, so that repeated wake-ups do not extend the wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  platform::MutexLock lock(gate_);
  while (held_) {
    // A timeout fails only if the lock is still held; one freed at the last moment is taken.
    if (freed_.wait_until(lock, deadline) == std::cv_status::timeout && held_) return false;
  }
  held_ = true;
  return true;
}

void CUserLogQueue::Release() {
  {
    platform::MutexLock lock(gate_);
    held_ = false;
  }
  freed_.notify_one();
}

bool CUserLogQueue::TryPush(UserLogItem item, std::chrono::milliseconds wait) {
  if (!Acquire(wait)) return false;
  items_.push_back(std::move(item));
  size_.store(items_.size(), std::memory_order_release);
  Release();
  return true;
}

bool CUserLogQueue::TryPop(UserLogItem& item, std::chrono::milliseconds wait) {
  if (!Acquire(wait)) return false;
  const bool found = !items_.empty();
  if (found) {
    item = std::move(items_.front());
    items_.pop_front();
    size_.store(items_.size(), std::memory_order_release);
  }
  Release();
  return found;
}
