#include "RangeReceiver.h"

#include <algorithm>

#include "CTask.h"
#include "DownloadTimings.h"
#include "Logger.h"

RangeReceiver::RangeReceiver(Host& host, SliceBook& book, RunFlags& flags)
    : m_host(host), m_book(book), m_flags(flags) {}

RangeOptions RangeReceiver::options() {
  const CTask* task = m_transfer.task;
  RangeOptions a;
  // If-Range with the probe's validator: a server holding a newer file
  // answers 200 with it instead of a range of it.
  a.ifRange = IfRangeValue(task->Probed);
  m_transfer.ifRangeSent = !a.ifRange.empty();
  // One range time limit per slice: a request for several slices may last
  // that many limits in all, but each slice must fill within one limit of
  // the stream reaching it (see shouldStop).
  a.timeLimits = m_transfer.slices;
  a.log = task->LogFlag != 0;
  a.logId = task->TaskId.load();
  return a;
}

bool RangeReceiver::pendingIsOld() const {
  return m_pendingTask != nullptr && TickCountMs() - m_pendingSinceMs >= kCoalesceMs;
}

bool RangeReceiver::shouldStop() {
  // A reply that pauses must not hold back what came before the pause.
  if (pendingIsOld() && !flush()) return true;
  if (m_transfer.sliceDeadlineMs > 0 && TickCountMs() > m_transfer.sliceDeadlineMs) {
    m_transfer.sliceTimedOut = true;
    return true;
  }
  return m_flags.remoteChanged.load() || m_flags.cancelled();
}

// At the end of a final response's headers: does it show another file than
// the probed one? A 200 to If-Range means the validator no longer matched,
// unless it carries the very validator (a server ignoring ranges altogether).
bool RangeReceiver::replyShowsChange() const {
  const RangeReply& reply = m_transfer.reply;
  const CTask* task = m_transfer.task;
  if (reply.status != 200 && reply.status != 206) return false;
  if (ValidatorsDiffer(task->Probed, reply.validators)) {
    QMLOG(" [Error]: "
          << "remote file changed, task " << task->TaskId.load() << ": probed etag " << task->Probed.etag
          << ", last-modified " << task->Probed.lastModified << "; reply etag " << reply.validators.etag
          << ", last-modified " << reply.validators.lastModified);
    return true;
  }
  const bool sameEtag = !task->Probed.etag.empty() && EtagsWeaklyEqual(reply.validators.etag, task->Probed.etag);
  const bool sameDate = task->Probed.etag.empty() && !task->Probed.lastModified.empty() &&
                        reply.validators.lastModified == task->Probed.lastModified;
  if (reply.status == 200 && m_transfer.ifRangeSent && !sameEtag && !sameDate) {
    QMLOG(" [Error]: "
          << "remote file changed, task " << task->TaskId.load() << ": 200 to If-Range with validator "
          << IfRangeValue(task->Probed));
    return true;
  }
  return false;
}

bool RangeReceiver::onHeaderLine(std::string_view line) {
  RangeReplyOnLine(m_transfer.reply, line);
  CTask* task = m_transfer.task;
  if (m_flags.remoteChanged.load()) return false;
  if (m_transfer.reply.headersEnded && replyShowsChange()) {
    m_flags.remoteChanged = true;
    return false;
  }
  if (task->ContentLength == 0) return true;
  {
    // Workers sharing a slice may read their replies' headers at once.
    SliceBook::Hold hold(m_book);
    if (UpdateCdnStatus(m_book.cdnStatus(*task), task->CdnResult, line)) return true;
  }
  switch (CheckRangeTotal(line, task->ContentLength)) {
    case RangeTotalCheck::Differs:
      // Another length is another file: the run ends and starts over.
      QMLOG(" HeaderCallback error1: " << task->ContentLength << " != " << line);
      QMLOG(" [Error]: "
            << "remote file changed, task " << task->TaskId.load() << ": length " << task->ContentLength
            << " probed, reply says " << TrimBlanks(HeaderRawValue(line)));
      m_flags.remoteChanged = true;
      return false;
    case RangeTotalCheck::NoTotal: QMLOG(" HeaderCallback error2: " << line); return false;
    default: return true;
  }
}

std::size_t RangeReceiver::writeIntoPart(const char* data, std::size_t size, bool& failed) {
  CTask* task = m_transfer.task;
  const int part = m_transfer.part;
  // What waits belongs to another part (the stream moved on): it goes first.
  if (m_transfer.writeFailed ||
      (m_pendingTask != nullptr && (m_pendingTask != task || m_pendingPart != part) && !flush())) {
    failed = true;
    return 0;
  }
  // The lock covers only the bookkeeping: parts never overlap, so the
  // positioned write itself cannot interleave with another worker's.
  std::int64_t at = 0;
  std::int64_t wanted = 0;
  bool full = false;
  {
    SliceBook::Hold hold(m_book);
    SliceParts& parts = m_book.parts(*task);
    wanted = parts.reserve(part, static_cast<std::int64_t>(size), at);
    full = parts.part(part).unreserved() <= 0;
    if (!m_transfer.paced && wanted > 0) {
      m_transfer.paced = true;
      const std::int64_t now = TickCountMs();
      m_book.noteFirstByte(now - m_transfer.startedMs);
      parts.startPace(part, now, at);
    }
  }
  if (wanted <= 0) {
    // The part is full or was cut: what waits must be on disk before
    // anyone looks at the part again.
    failed = !flush();
    return 0;
  }
  // A part's reservations follow each other, so what waits ends at `at`.
  if (m_pendingTask == nullptr) {
    m_pendingTask = task;
    m_pendingPart = part;
    m_pendingAt = at;
    m_pendingSinceMs = TickCountMs();
    m_pending.reserve(kCoalesceBytes);
  }
  m_pending.insert(m_pending.end(), data, data + wanted);
  if ((full || m_pending.size() >= kCoalesceBytes || pendingIsOld()) && !flush()) {
    failed = true;
    return 0;
  }
  return static_cast<std::size_t>(wanted);
}

bool RangeReceiver::flush() {
  if (m_pendingTask == nullptr) return !m_transfer.writeFailed;
  const std::size_t written = m_host.writeAt(m_pending.data(), m_pending.size(), m_pendingAt);
  {
    SliceBook::Hold hold(m_book);
    // A short write gives back the reservation of what it did not cover.
    m_book.parts(*m_pendingTask).commit(m_pendingPart, static_cast<std::int64_t>(written));
    m_book.publishProgress(*m_pendingTask);
  }
  if (written != m_pending.size()) m_transfer.writeFailed = true;
  m_pending.clear();
  m_pendingTask = nullptr;
  return !m_transfer.writeFailed;
}

bool RangeReceiver::streamReplyMatches() const {
  const RangeTransfer& t = m_transfer;
  const RangeReply& reply = t.reply;
  const std::int64_t lastByte = std::min(t.requestEnd, t.task->ContentLength - 1);
  return t.slices > 1 && reply.status == 206 && reply.range.valid && reply.range.first == t.requestStart &&
         reply.range.last == lastByte;
}

void RangeReceiver::refuseStream(const char* why) {
  const RangeTransfer& t = m_transfer;
  if (m_flags.streamRefused.exchange(true)) return;
  QMLOG(" Range of " << t.slices << " slices refused (" << why << "), task " << t.task->TaskId.load() << ", status "
                     << t.reply.status << ", reply " << t.reply.range.first << "-" << t.reply.range.last << ", asked "
                     << t.requestStart << "-" << t.requestEnd << "; each slice is asked for on its own from now on");
}

std::size_t RangeReceiver::onBody(const char* data, std::size_t received) {
  RangeTransfer& t = m_transfer;
  // Nothing of another file's reply reaches the package.
  if (m_flags.remoteChanged.load()) return 0;
  // An error page, or a reply that is not the asked-for range, never reaches
  // the package.
  if (!RangeReplyAcceptable(t.reply, t.requestStart)) {
    if (!t.refusalLogged) {
      t.refusalLogged = true;
      QMLOG(" Range refused: " << t.task->TaskId.load() << ", status " << t.reply.status << ", reply start "
                               << t.reply.range.first << ", asked " << t.requestStart);
      if (t.slices > 1) refuseStream("not the asked range");
    }
    return 0;
  }
  std::size_t consumed = 0;
  bool failed = false;
  while (consumed < received && !failed) {
    consumed += writeIntoPart(data + consumed, received - consumed, failed);
    // The part is full and bytes remain: they are the next slice's when the
    // request covers it, else the transfer ends here.
    if (consumed < received && !failed && !m_host.enterNextSlice()) break;
  }
  const bool filled = !failed && consumed < received;
  if (filled) t.rangeFilled = true;
  bool cutOnPurpose = false;
  {
    // A split, a tail given to another worker, or a reply that may not run
    // on past its first slice ends the transfer before what was asked.
    SliceBook::Hold hold(m_book);
    cutOnPurpose = filled && m_book.parts(*t.task).part(t.part).limit < t.requestLast;
  }
  if (consumed != received && !cutOnPurpose) {
    const CTask* task = t.task;
    QMLOG(" Thread: " << task->TaskId.load() << " Write Error. Task id：" << task->TaskId.load()
                      << " Download to:" << task->DownloadedPos.load() << " Receive:" << received
                      << " Write:" << consumed << " Task EndPos:" << task->EndPos);
  }
  return consumed;
}
