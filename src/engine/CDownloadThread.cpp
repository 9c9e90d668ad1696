#include "CDownloadThread.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "CTask.h"
#include "Logger.h"
#include "platform/AtomicFile.h"

CDownloadThread::CDownloadThread(SliceBook& book, int packageFd, const DownloadTimings& timings, RunFlags* flags)
    : m_book(book),
      m_fd(packageFd),
      m_pCurl(std::make_unique<CLibcurlTool>(timings)),
      m_receiver(*this, book, flags != nullptr ? *flags : m_ownFlags),
      m_transfer(m_receiver.transfer()),
      m_rangeTimeoutMs(timings.rangeTimeoutMs) {}

CDownloadThread::~CDownloadThread() { stopAndJoin(); }

int CDownloadThread::taskBusiness() {
  CTask* task = currentTask();
  if (currentPart() != SliceParts::kNone) {
    helpPart(task, currentPart());
  } else if (const std::shared_ptr<SliceRun> run = currentRun()) {
    fetchRun(*run);
  } else {
    fetchSlice(task, nullptr);
  }
  return 1;
}

void CDownloadThread::helpPart(CTask* task, int part) {
  CURLcode result = CURLE_OK;
  bool last = false;
  while (part != SliceParts::kNone) {
    const bool filled = fetchPart(task, part, nullptr, result);
    SliceBook::Hold hold(m_book);
    part = m_book.parts(*task).endFetch(part, filled, result, last);
  }
  if (last) settle(task, result);
}

void CDownloadThread::fetchRun(SliceRun& run) {
  for (;;) {
    CTask* task = nullptr;
    {
      SliceBook::Hold hold(m_book);
      const SliceRun::Position& at = m_book.position(run);
      if (at.current > at.last) return;
      task = run.tasks[static_cast<std::size_t>(at.current)];
    }
    if (fetchSlice(task, &run) && !stopping(run)) continue;
    // The server or the connection failed, or the round is stopping: the
    // slices not started go back untouched rather than fail one after
    // another on this worker.
    SliceBook::Hold hold(m_book);
    SliceRun::Position& at = m_book.position(run);
    for (int i = at.current; i <= at.last; ++i) run.tasks[static_cast<std::size_t>(i)]->TaskStatus = kTaskNew;
    at.last = at.current - 1;
    return;
  }
}

bool CDownloadThread::stopping(SliceRun& run) {
  SliceBook::Hold hold(m_book);
  return m_book.position(run).stopping;
}

bool CDownloadThread::fetchSlice(CTask* task, SliceRun* run) {
  bool ok = true;
  if (task->IsRangeComplete()) {
    task->TaskStatus = kTaskComplete;
  } else {
    int part = SliceParts::kNone;
    bool last = false;
    {
      SliceBook::Hold hold(m_book);
      m_book.beginAttempt(*task);
      part = m_book.parts(*task).claimGap();
      last = part == SliceParts::kNone && !m_book.parts(*task).anyClaimed();
    }
    CURLcode result = CURLE_OK;
    while (part != SliceParts::kNone) {
      ok = fetchPart(task, part, run, result);
      // A stream may have moved on to a later slice of the run.
      task = m_transfer.task;
      part = m_transfer.part;
      SliceBook::Hold hold(m_book);
      part = m_book.parts(*task).endFetch(part, ok, result, last);
    }
    if (last) settle(task, result);
  }
  if (run != nullptr) {
    SliceBook::Hold hold(m_book);
    ++m_book.position(*run).current;
  }
  return ok;
}

bool CDownloadThread::fetchPart(CTask* task, int part, SliceRun* run, CURLcode& result) {
  m_transfer = RangeTransfer{};
  m_transfer.task = task;
  m_transfer.part = part;
  {
    SliceBook::Hold hold(m_book);
    m_transfer.startedMs = TickCountMs();
    m_book.parts(*task).markRequested(part, m_transfer.startedMs);
    const SlicePart& p = m_book.parts(*task).part(part);
    const std::int64_t sliceLast = SliceLastByte(task->EndPos, task->ContentLength);
    m_transfer.requestStart = p.writePos;
    m_transfer.requestLast = p.limit;
    // A part that runs to the slice's end asks up to EndPos, as a whole slice does.
    m_transfer.requestEnd = p.limit == sliceLast ? task->EndPos : p.limit;
    // The slice's only part, to its end, with more of the run behind it: ask
    // for the whole rest of the run in one request.
    const SliceRun::Position* at = run != nullptr ? &m_book.position(*run) : nullptr;
    const bool streams = at != nullptr && p.limit == sliceLast && m_book.parts(*task).count() == 1 &&
                         at->current < at->last && !m_receiver.flags().streamRefused.load();
    if (streams) {
      const CTask* lastTask = run->tasks[static_cast<std::size_t>(at->last)];
      m_transfer.run = run;
      m_transfer.slices = at->last - at->current + 1;
      m_transfer.requestLast = SliceLastByte(lastTask->EndPos, lastTask->ContentLength);
      m_transfer.requestEnd = lastTask->EndPos;
    }
  }
  if (m_transfer.slices > 1) m_transfer.sliceDeadlineMs = m_transfer.startedMs + m_rangeTimeoutMs;
  result =
      m_pCurl->httpDownloadContent(task->RemotePath, m_transfer.requestStart, m_transfer.requestEnd, 0, &m_receiver);
  bool filled = false;
  {
    SliceBook::Hold hold(m_book);
    // Filled means every byte is on disk, whatever ended the transfer (a
    // server sending more than asked, or a split, is cut off on purpose).
    filled = m_book.parts(*m_transfer.task).part(m_transfer.part).filled();
  }
  // A reply that ended well short of the range it announced.
  if (m_transfer.slices > 1 && result == CURLE_OK && !filled) m_receiver.refuseStream("reply ended early");
  return filled;
}

std::size_t CDownloadThread::writeAt(const char* data, std::size_t size, std::int64_t offset) {
  // pwrite of the whole block: parts never overlap, so the book's lock is
  // not needed; the turn only saves the CPU of waiting in the kernel.
  const std::lock_guard<platform::AdaptiveMutex> turn(m_book.writeTurn());
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool CDownloadThread::enterNextSlice() {
  RangeTransfer& t = m_transfer;
  if (t.run == nullptr) return false;
  if (!m_receiver.streamReplyMatches()) {
    m_receiver.refuseStream("not the asked range");
    return false;
  }
  CTask* done = t.task;
  {
    SliceBook::Hold hold(m_book);
    SliceRun& run = *t.run;
    SliceRun::Position& at = m_book.position(run);
    const SlicePart& p = m_book.parts(*done).part(t.part);
    // A split of this slice, a tail handed to another worker, or a round
    // that is stopping ends the stream at this slice's end.
    if (m_book.parts(*done).count() != 1 || !p.filled() ||
        p.limit != SliceLastByte(done->EndPos, done->ContentLength) || at.current >= at.last || at.stopping) {
      return false;
    }
    CTask* next = run.tasks[static_cast<std::size_t>(at.current + 1)];
    if (next->StartPos != p.limit + 1 || next->BytesDone() != 0) return false;
    // The stream's pace goes on into the next slice.
    const std::int64_t requestedMs = p.requestedMs;
    const std::int64_t paceSinceMs = p.paceSinceMs;
    const std::int64_t streamed = p.writePos - p.paceBase;
    bool last = false;
    m_book.parts(*done).endFetch(t.part, true, CURLE_OK, last);
    ++at.current;
    m_book.beginAttempt(*next, false);
    // The reply's CDN headers came with the slice the request began with.
    if (m_book.cdnStatus(*next).empty()) m_book.cdnStatus(*next) = m_book.cdnStatus(*done);
    t.task = next;
    t.part = m_book.parts(*next).claimGap();
    if (t.part != SliceParts::kNone) {
      m_book.parts(*next).markRequested(t.part, requestedMs);
      m_book.parts(*next).startPace(t.part, paceSinceMs, next->StartPos - streamed);
    }
  }
  settle(done, CURLE_OK);
  t.sliceDeadlineMs = TickCountMs() + m_rangeTimeoutMs;
  return true;
}

void CDownloadThread::settle(CTask* task, CURLcode result) {
  bool complete = false;
  {
    SliceBook::Hold hold(m_book);
    complete = m_book.parts(*task).complete() && task->IsRangeComplete();
    if (m_book.parts(*task).failed()) result = static_cast<CURLcode>(m_book.parts(*task).failCode());
  }
  if (complete) {
    // A transfer ended by a split reports a write error; the slice is whole.
    result = CURLE_OK;
    // Writeback of the whole slice starts now, so the flush before the next
    // task-info save finds little left to write.
    platform::StartWriteback(m_fd, task->StartPos, task->EndPos - task->StartPos + 1);
    task->TaskStatus = kTaskComplete;
    if (task->LogFlag != 0) {
      QMLOG(" Tasks info, download success(" << result << "), id = " << task->TaskId.load()
                                             << ", reqTime = " << task->RequestTimes.load());
    }
    return;
  }
  task->RequestTimes += 1;
  task->TaskStatus = kTaskFailed;
  if (task->LogFlag != 0) {
    QMLOG(" Tasks info, download fail(" << result << "), id = " << task->TaskId.load()
                                        << ", reqTime = " << task->RequestTimes.load());
  }
}
