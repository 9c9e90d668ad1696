#pragma once
// The shared bookkeeping of one download: each slice's parts and CDN status
// and where each run of streamed slices stands. Workers and the dispatcher
// change it concurrently, so the book owns the lock that guards it (the
// package write lock "mutex_for_downloadthread") and is the only way to those
// fields: every accessor requires the lock, and clang's -Wthread-safety checks
// each call. The lock is held around bookkeeping only, never around a
// transfer or a disk write.
#include <string>

#include "CTask.h"
#include "SliceParts.h"
#include "SliceRun.h"
#include "platform/NamedMutex.h"
#include "platform/ThreadSafety.h"

class SliceBook {
 public:
  // Holds the book's lock for a scope.
  class QM_SCOPED_CAPABILITY Hold {
   public:
    explicit Hold(const SliceBook& book) QM_ACQUIRE(book.m_lock) : m_lock(book.m_lock) { m_lock.lock(); }
    ~Hold() QM_RELEASE() { m_lock.unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    platform::NamedLock& m_lock;
  };

  SliceBook() = default;
  SliceBook(const SliceBook&) = delete;
  SliceBook& operator=(const SliceBook&) = delete;

  SliceParts& parts(CTask& task) QM_REQUIRES(m_lock) { return task.m_parts; }
  std::string& cdnStatus(CTask& task) QM_REQUIRES(m_lock) { return task.m_cdnStatus; }
  SliceRun::Position& position(SliceRun& run) QM_REQUIRES(m_lock) { return run.m_position; }

  // Starts an attempt from DownloadedPos; an earlier attempt's parts are kept
  // while they agree with it, so only their gaps are fetched again.
  // keepParts false: start over as one part (only for a slice with no byte
  // on disk, which a stream enters at its first byte).
  void beginAttempt(CTask& task, bool keepParts = true) QM_REQUIRES(m_lock);
  // DownloadedPos only ever covers what is on disk contiguously from StartPos.
  void publishProgress(CTask& task) QM_REQUIRES(m_lock);

  // Copies for readers outside a worker's step (the CDN report, tests).
  std::string cdnStatusOf(const CTask& task) const QM_EXCLUDES(m_lock);
  SlicePart partOf(const CTask& task, int part) const QM_EXCLUDES(m_lock);

 private:
  mutable platform::NamedLock m_lock{"mutex_for_downloadthread"};
};
