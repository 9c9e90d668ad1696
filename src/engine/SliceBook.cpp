/*
 * Derives the progress shown on a task from its slice's parts, and judges whether a run's last
 * slice is worth handing to another worker. Both work under the book's lock, which the caller
 * already holds.
 */
#include "SliceBook.h"

#include "SliceRules.h"

void SliceBook::beginAttempt(CTask& task, bool keepParts) {
  SliceParts& parts = task.m_parts;
  const std::int64_t published = PublishedPosition(task.EndPos, task.ContentLength, parts.frontier());
  // Parts whose frontier no longer yields DownloadedPos are not kept, since they would describe
  // other bytes than the task claims.
  const bool keep = keepParts && !parts.empty() && published == task.DownloadedPos.load();
  parts.beginAttempt(task.DownloadedPos.load(), SliceLastByte(task.EndPos, task.ContentLength), keep);
  publishProgress(task);
}

void SliceBook::publishProgress(CTask& task) {
  const SliceParts& parts = task.m_parts;
  if (parts.empty()) return;
  task.DownloadedPos = PublishedPosition(task.EndPos, task.ContentLength, parts.frontier());
  task.AheadBytes = parts.bytesAhead();
}

std::string SliceBook::cdnStatusOf(const CTask& task) const {
  Hold hold(*this);
  return task.m_cdnStatus;
}

SlicePart SliceBook::partOf(const CTask& task, int part) const {
  Hold hold(*this);
  return task.m_parts.part(part);
}

bool SliceBook::tailPays(SliceRun& run, const HelpPace& pace) {
  const SliceRun::Position& at = run.m_position;
  const CTask* current = run.tasks[static_cast<std::size_t>(at.current)];
  const SliceParts& parts = current->m_parts;
  const int part = parts.claimedPart();
  if (part == SliceParts::kNone) return true;
  std::int64_t between = 0;
  for (int i = at.current + 1; i < at.last; ++i) {
    const CTask* task = run.tasks[static_cast<std::size_t>(i)];
    // The last byte is inclusive, hence the 1: a slice from 1000 to 1999 adds 1000 bytes.
    between += SliceLastByte(task->EndPos, task->ContentLength) + 1 - task->StartPos;
  }
  // With latencyMs 50, an eta of 100 leaves the tail to its owner and 101 gives it away.
  const std::int64_t eta = parts.etaMs(part, between, pace);
  // Taking it pays when the owner needs longer than the new request's round
  // trip; twice that, since a young transfer's pace understates it.
  return eta == SliceParts::kUnknownEta || eta > 2 * pace.latencyMs;
}
