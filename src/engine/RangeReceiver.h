#pragma once
// The download worker's side of a ranged GET: reads the reply's headers (CDN
// status, the announced total, the validators of another file), writes the
// body into the slice's parts at their offsets, moves a stream on to the
// run's next slice, and says when the transfer must stop (the run changed or
// was cancelled, a slice of a stream missed its deadline).
#include <cstddef>
#include <cstdint>
#include <vector>
#include <string_view>

#include "HttpHeaderText.h"
#include "RangeSink.h"
#include "RunFlags.h"
#include "SliceBook.h"

class CTask;
struct SliceRun;

// State of the ranged GET in progress on a worker: what was asked for, which
// slice and part its bytes fill now, and what the current response said. A
// request for several slices of a run moves task and part along as each
// slice fills.
struct RangeTransfer {
  CTask* task = nullptr;    // slice the next bytes belong to
  int part = 0;             // index into that task's parts
  SliceRun* run = nullptr;  // set when the request covers several slices of a run
  int slices = 1;           // slices the request covers
  std::int64_t requestStart = 0;
  std::int64_t requestLast = 0;  // last byte wanted
  std::int64_t requestEnd = 0;   // end sent in the Range header (the file length for the last slice)
  RangeReply reply;
  bool rangeFilled = false;  // every byte of the part written; the server sent more (or a cut ended it)
  bool refusalLogged = false;
  bool ifRangeSent = false;  // the request carried If-Range with the probe's validator
  // Several slices: each must fill within the range time limit of reaching it.
  std::int64_t sliceDeadlineMs = 0;
  bool sliceTimedOut = false;
  std::int64_t startedMs = 0;  // when the request went out
  bool paced = false;          // its first byte arrived: the part's pace runs
  bool writeFailed = false;    // the package took fewer bytes than it was given
};

class RangeReceiver : public IRangeSink {
 public:
  // The worker behind the receiver.
  class Host {
   public:
    virtual ~Host() = default;
    // Writes size bytes at offset of the package; returns how many reached it.
    virtual std::size_t writeAt(const char* data, std::size_t size, std::int64_t offset) = 0;
    // The current part is full and the reply has more bytes: settles the
    // slice and moves the transfer on to the next slice when the request
    // covers it and the reply may run on. False: the transfer ends here.
    virtual bool enterNextSlice() = 0;
  };

  // The book holds the tasks' parts and CDN status, which other workers share.
  RangeReceiver(Host& host, SliceBook& book, RunFlags& flags);

  // The request in progress; the worker sets it up before each GET.
  RangeTransfer& transfer() { return m_transfer; }
  const RunFlags& flags() const { return m_flags; }
  // A reply to a request for several slices carries on past the first slice
  // only when it is a 206 of exactly the range asked for.
  bool streamReplyMatches() const;
  // Marks the run's slices as to be asked for one at a time (logged once).
  void refuseStream(const char* why);

  RangeOptions options() override;
  bool onHeaderLine(std::string_view line) override;
  std::size_t onBody(const char* data, std::size_t size) override;
  bool shouldStop() override;
  bool stoppedFull() const override { return m_transfer.rangeFilled; }
  bool stoppedLate() const override { return m_transfer.sliceTimedOut; }
  bool onEnd() override { return flush(); }

 private:
  bool replyShowsChange() const;
  // Writes what the current part still takes of data; sets failed when the
  // file took less than that.
  std::size_t writeIntoPart(const char* data, std::size_t size, bool& failed);
  // Writes what waits and records it in the book; false when the file took less.
  bool flush();

  Host& m_host;
  SliceBook& m_book;
  RunFlags& m_flags;
  RangeTransfer m_transfer;
  // Received bytes of one part wait here until kCoalesceBytes are together,
  // the first of them has waited kCoalesceMs (the progress shown keeps
  // moving on a slow link), the part has all it takes, or the transfer ends:
  // one positioned write and one round of the book's lock each, not one per
  // 16 KiB block that libcurl hands over. Never counted as received before
  // they reach the file.
  static constexpr std::size_t kCoalesceBytes = 128 << 10;
  static constexpr std::int64_t kCoalesceMs = 100;
  bool pendingIsOld() const;
  std::vector<char> m_pending;
  std::int64_t m_pendingAt = 0;
  std::int64_t m_pendingSinceMs = 0;
  CTask* m_pendingTask = nullptr;
  int m_pendingPart = 0;
};
