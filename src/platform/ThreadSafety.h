#pragma once
// What each lock guards, written beside the data so that clang's
// thread-safety analysis (-Wthread-safety, an error in the clang build)
// checks every access. Other compilers see plain mutexes.
#include <mutex>

#if defined(__clang__)
#define QM_TSA(x) __attribute__((x))
#else
#define QM_TSA(x)
#endif

#define QM_CAPABILITY(x) QM_TSA(capability(x))
#define QM_SCOPED_CAPABILITY QM_TSA(scoped_lockable)
#define QM_GUARDED_BY(x) QM_TSA(guarded_by(x))
#define QM_PT_GUARDED_BY(x) QM_TSA(pt_guarded_by(x))
#define QM_REQUIRES(...) QM_TSA(requires_capability(__VA_ARGS__))
#define QM_ACQUIRE(...) QM_TSA(acquire_capability(__VA_ARGS__))
#define QM_RELEASE(...) QM_TSA(release_capability(__VA_ARGS__))
#define QM_TRY_ACQUIRE(...) QM_TSA(try_acquire_capability(__VA_ARGS__))
#define QM_EXCLUDES(...) QM_TSA(locks_excluded(__VA_ARGS__))

namespace platform {

// std::mutex that the analysis knows. Lockable, so std::condition_variable_any
// waits on a MutexLock.
class QM_CAPABILITY("mutex") Mutex {
 public:
  void lock() QM_ACQUIRE() { m_mutex.lock(); }
  void unlock() QM_RELEASE() { m_mutex.unlock(); }
  bool try_lock() QM_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

 private:
  std::mutex m_mutex;
};

// Holds a Mutex for its scope. A condition variable's wait may release and
// take it again through unlock() and lock() (std::condition_variable_any).
class QM_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) QM_ACQUIRE(mutex) : m_mutex(mutex) { m_mutex.lock(); }
  ~MutexLock() QM_RELEASE() {
    if (m_held) m_mutex.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void lock() QM_ACQUIRE() {
    m_mutex.lock();
    m_held = true;
  }
  void unlock() QM_RELEASE() {
    m_held = false;
    m_mutex.unlock();
  }

 private:
  Mutex& m_mutex;
  bool m_held = true;
};

}  // namespace platform
