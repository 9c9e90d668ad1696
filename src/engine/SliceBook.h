#pragma once
// The shared bookkeeping of one download: each slice's parts and CDN status
// and where each run of streamed slices stands. Workers and the dispatcher
// change it concurrently, so the book owns the lock that guards it (the
// package write lock "mutex_for_downloadthread") and is the only way to those
// fields: every accessor requires the lock, and clang's -Wthread-safety checks
// each call. The lock is held around bookkeeping only, never around a
// transfer or a disk write.
#include <cstdint>
#include <string>

#include "CTask.h"
#include "SliceParts.h"
#include "SliceRun.h"
#include "platform/AdaptiveMutex.h"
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

  // A range request's first byte came waitedMs after it went out: the
  // download's fastest is what a helper's request is expected to wait.
  void noteFirstByte(std::int64_t waitedMs) QM_REQUIRES(m_lock) {
    const std::int64_t ms = waitedMs > 0 ? waitedMs : 1;
    if (m_latencyMs == 0 || ms < m_latencyMs) m_latencyMs = ms;
  }
  HelpPace pace(std::int64_t nowMs) const QM_REQUIRES(m_lock) { return HelpPace{nowMs, m_latencyMs}; }
  // Whether the run's own worker reaches the run's last slice later than a
  // new request's first byte would come: only then does taking it pay.
  bool tailPays(SliceRun& run, const HelpPace& pace) QM_REQUIRES(m_lock);

  // Workers take turns at the package's writes. The kernel serializes
  // buffered writes to one file anyway (the inode's lock), where a waiting
  // writer spins for as long as the write lasts; here it spins a little,
  // then sleeps. Never held with the book's lock.
  platform::AdaptiveMutex& writeTurn() { return m_writeTurn; }

  // Copies for readers outside a worker's step (the CDN report, tests).
  std::string cdnStatusOf(const CTask& task) const QM_EXCLUDES(m_lock);
  SlicePart partOf(const CTask& task, int part) const QM_EXCLUDES(m_lock);

 private:
  mutable platform::NamedLock m_lock{"mutex_for_downloadthread"};
  std::int64_t m_latencyMs QM_GUARDED_BY(m_lock) = 0;
  platform::AdaptiveMutex m_writeTurn;
};
