/*
 * Keeps account of which bytes of a slice are free, being fetched, reserved for a write or on
 * disk, and hands the free ones to workers as indices into m_parts. beginAttempt lays out one
 * part; claimGap or takeHelp gives a worker its index, reserve and commit bracket each write, and
 * endFetch releases the part and offers the next. Between clears m_parts only grows, so an index
 * stays valid, while m_order lists the same parts by byte position.
 */
#include "SliceParts.h"

#include <algorithm>

void SliceParts::beginAttempt(std::int64_t from, std::int64_t last, bool keep) {
  m_failed = false;
  m_failCode = 0;
  // The kept parts stand exactly as they are and from and last go unused; with keep but no parts
  // yet, the attempt starts fresh below.
  if (keep && !m_parts.empty()) return;
  m_parts.clear();
  m_order.clear();
  if (from > last) return;
  m_parts.push_back(SlicePart{from, last, from, from, false});
  m_order.push_back(0);
}

int SliceParts::claimGap() {
  for (const int i : m_order) {
    SlicePart& p = m_parts[static_cast<std::size_t>(i)];
    if (!p.claimed && !p.filled()) {
      p.claimed = true;
      p.requestedMs = 0;  // an earlier fetch's times say nothing of this one
      p.paceSinceMs = 0;
      return i;
    }
  }
  return kNone;
}

int SliceParts::largestGap() const {
  int best = kNone;
  for (const int i : m_order) {
    const SlicePart& p = m_parts[static_cast<std::size_t>(i)];
    if (p.claimed || p.filled()) continue;
    if (best == kNone || p.left() > part(best).left()) best = i;
  }
  return best;
}

int SliceParts::busiestClaimed() const {
  int best = kNone;
  for (const int i : m_order) {
    const SlicePart& p = m_parts[static_cast<std::size_t>(i)];
    if (!p.claimed) continue;
    if (best == kNone || p.unreserved() > part(best).unreserved()) best = i;
  }
  return best;
}

std::int64_t SliceParts::SplitPoint(std::int64_t from, std::int64_t limit, std::int64_t minimum, std::int64_t align) {
  const std::int64_t left = limit + 1 - from;
  if (minimum <= 0 || left < minimum) return kNone;
  const std::int64_t middle = from + left / 2;
  // Rounding down to the grid never leaves the upper side the smaller: bytes 0 to 99 with align 32
  // have middle 50 and split at 32. Bytes 70 to 90 with align 64 give 64, which is below from, and
  // so kNone.
  const std::int64_t point = align > 1 ? middle / align * align : middle;
  // Both sides keep at least one byte; a coarse grid on a small remainder
  // may leave no boundary inside it.
  return point > from && point <= limit ? point : kNone;
}

std::int64_t SliceParts::etaMs(int index, std::int64_t extra, const HelpPace& pace) const {
  const SlicePart& p = part(index);
  if (pace.latencyMs <= 0 || p.requestedMs <= 0) return kUnknownEta;
  if (p.paceSinceMs <= 0) {
    // No byte yet: while its first byte is still due, it is as good as
    // arriving (a helper's would come no sooner).
    const std::int64_t waited = pace.nowMs - p.requestedMs;
    return waited < 2 * pace.latencyMs ? 0 : kUnknownEta;
  }
  const std::int64_t elapsed = pace.nowMs - p.paceSinceMs;
  const std::int64_t got = p.writePos - p.paceBase;
  if (elapsed <= 0 || got <= 0) return kUnknownEta;
  const double left = static_cast<double>(p.unreserved() + extra);
  // 4000 bytes left after 1000 arrived in 500 ms give 2000 ms.
  return static_cast<std::int64_t>(left * static_cast<double>(elapsed) / static_cast<double>(got));
}

std::int64_t SliceParts::helpPoint(int busy, std::int64_t minimum, std::int64_t align, const HelpPace& pace) const {
  const SlicePart& p = part(busy);
  const std::int64_t point = SplitPoint(p.reserved, p.limit, minimum, align);
  if (point == kNone) return kNone;
  // The helper's first byte comes a round trip after its request: taking
  // half of what is left pays only when the owner alone needs more than two.
  const std::int64_t eta = etaMs(busy, 0, pace);
  // An unknown pace does not hold help back, but an eta of 0 does. With a latency of 50 ms, an
  // owner needing 100 ms keeps its part and one needing 101 ms is split.
  return eta == kUnknownEta || eta > 2 * pace.latencyMs ? point : kNone;
}

// Makes the same choices in the same order as takeHelp without changing anything, so for the same
// state and pace the two agree; keep them in step.
std::int64_t SliceParts::helpSize(std::int64_t minimum, std::int64_t align, const HelpPace& pace) const {
  if (m_failed || !anyClaimed()) return 0;
  const int gap = largestGap();
  if (gap != kNone) return part(gap).left();
  const int busy = busiestClaimed();
  if (busy == kNone) return 0;
  const std::int64_t point = helpPoint(busy, minimum, align, pace);
  return point == kNone ? 0 : part(busy).limit + 1 - point;
}

int SliceParts::takeHelp(std::int64_t minimum, std::int64_t align, const HelpPace& pace) {
  if (m_failed || !anyClaimed()) return kNone;
  const int gap = largestGap();
  if (gap != kNone) {
    SlicePart& p = m_parts[static_cast<std::size_t>(gap)];
    p.claimed = true;
    p.requestedMs = 0;
    p.paceSinceMs = 0;
    return gap;
  }
  const int busy = busiestClaimed();
  if (busy == kNone) return kNone;
  const std::int64_t point = helpPoint(busy, minimum, align, pace);
  if (point == kNone) return kNone;
  SlicePart& owner = m_parts[static_cast<std::size_t>(busy)];
  // SplitPoint started at the owner's reserved, so the cut lies past any write in progress. owner
  // refers into m_parts and must be done with before push_back, which may move the elements.
  const SlicePart helper{point, owner.limit, point, point, true};
  owner.limit = point - 1;
  m_parts.push_back(helper);
  const int index = static_cast<int>(m_parts.size()) - 1;
  const auto at = std::find(m_order.begin(), m_order.end(), busy);
  m_order.insert(at + 1, index);
  return index;
}

std::int64_t SliceParts::reserve(int index, std::int64_t n, std::int64_t& at) {
  SlicePart& p = m_parts[static_cast<std::size_t>(index)];
  at = p.reserved;
  const std::int64_t room = std::max<std::int64_t>(p.limit + 1 - p.reserved, 0);
  const std::int64_t allowed = std::min(room, n);
  // Raised before the write happens, so a split in the meantime cannot hand these bytes to another
  // worker. With limit 31 and reserved 24, asking for 16 grants 8.
  p.reserved += allowed;
  return allowed;
}

void SliceParts::commit(int index, std::int64_t written) {
  SlicePart& p = m_parts[static_cast<std::size_t>(index)];
  p.writePos += written;
  // A short write gives back what it did not cover.
  p.reserved = p.writePos;
}

void SliceParts::markRequested(int index, std::int64_t nowMs) {
  SlicePart& p = m_parts[static_cast<std::size_t>(index)];
  p.requestedMs = nowMs;
  p.paceSinceMs = 0;
}

void SliceParts::startPace(int index, std::int64_t sinceMs, std::int64_t base) {
  SlicePart& p = m_parts[static_cast<std::size_t>(index)];
  p.paceSinceMs = sinceMs;
  p.paceBase = base;
}

int SliceParts::endFetch(int index, bool ok, int code, bool& lastOut) {
  m_parts[static_cast<std::size_t>(index)].claimed = false;
  // The first failure's code is kept; later ones do not replace it.
  if (!ok && !m_failed) {
    m_failed = true;
    m_failCode = code;
  }
  const int next = m_failed ? kNone : claimGap();
  // After a failure no gap is handed out here, so lastOut turns true for the worker that drops the
  // last claim.
  lastOut = next == kNone && !anyClaimed();
  return next;
}

std::int64_t SliceParts::frontier() const {
  if (m_order.empty()) return 0;
  std::int64_t at = part(m_order.front()).begin;
  for (const int i : m_order) {
    const SlicePart& p = part(i);
    if (p.begin != at) break;
    at = p.writePos;
    if (!p.filled()) break;
  }
  return at;
}

std::int64_t SliceParts::bytesAhead() const {
  if (m_order.empty()) return 0;
  std::int64_t written = 0;
  for (const SlicePart& p : m_parts) written += p.writePos - p.begin;
  // With 20 bytes of part 0 to 31 and 18 of part 32 to 99 written, the frontier is 20 and 38 - 20
  // = 18 bytes lie ahead.
  return written - (frontier() - part(m_order.front()).begin);
}

bool SliceParts::complete() const {
  // True for no parts at all, which is what beginAttempt leaves when from is past last.
  return std::all_of(m_parts.begin(), m_parts.end(), [](const SlicePart& p) { return p.filled(); });
}

int SliceParts::claimedPart() const {
  for (const int i : m_order) {
    if (part(i).claimed) return i;
  }
  return kNone;
}

bool SliceParts::anyClaimed() const {
  return std::any_of(m_parts.begin(), m_parts.end(), [](const SlicePart& p) { return p.claimed; });
}
