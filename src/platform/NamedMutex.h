#pragma once
// Process-local named locks: every caller asking for the same name gets the
// same timed mutex, as a named mutex would give within one process.
#include <memory>
#include <mutex>
#include <string>

#include "platform/ThreadSafety.h"

namespace platform {

std::shared_ptr<std::timed_mutex> NamedMutex(const std::string& name);

// A handle on a named lock that the thread-safety analysis knows, so the
// data it guards can say so. Waits without limit.
class QM_CAPABILITY("mutex") NamedLock {
 public:
  explicit NamedLock(const std::string& name) : m_mutex(NamedMutex(name)) {}
  void lock() QM_ACQUIRE() { m_mutex->lock(); }
  void unlock() QM_RELEASE() { m_mutex->unlock(); }

 private:
  std::shared_ptr<std::timed_mutex> m_mutex;
};

}  // namespace platform
