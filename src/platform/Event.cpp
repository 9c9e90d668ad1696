/*
 * Keeps the event as a flag under a mutex; the condition variable only tells waiters to look at
 * the flag again. An auto-reset waiter clears the flag under the same lock in which it saw it, so
 * one Set releases one Wait, a Set with nobody waiting is kept for the next, and repeated Sets
 * before a Wait merge.
 */
#include "platform/Event.h"

#include <algorithm>
#include <chrono>

namespace platform {

Event::Event(bool manualReset, bool initiallySignalled)
    : manualReset_(manualReset), signalled_(initiallySignalled) {}

void Event::Set() {
  {
    MutexLock lock(mutex_);
    signalled_ = true;
  }
  if (manualReset_) {
    changed_.notify_all();
  } else {
    changed_.notify_one();
  }
}

void Event::Reset() {
  MutexLock lock(mutex_);
  signalled_ = false;
}

bool Event::Wait(std::int64_t timeoutMs) {
  // Capped (about 35 years) so that the deadline cannot overflow the clock.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(std::min<std::int64_t>(timeoutMs, 1LL << 40));
  MutexLock lock(mutex_);
  while (!signalled_) {
    if (timeoutMs < 0) {
      changed_.wait(lock);
    } else if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && !signalled_) {
      return false;
    }
  }
  if (!manualReset_) signalled_ = false;
  return true;
}

bool Event::IsSet() const {
  MutexLock lock(mutex_);
  return signalled_;
}

}  // namespace platform
