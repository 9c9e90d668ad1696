#pragma once
// Where a ranged GET's reply goes. The transfer layer hands a sink the reply's
// header lines and body bytes and asks it whether to stop; it knows nothing
// of slices, parts or locks behind it: the download worker's receiver is one
// sink, a test may be another.
#include <cstddef>
#include <string>
#include <string_view>

// What a ranged GET asks for beyond its byte range.
struct RangeOptions {
  std::string ifRange;  // If-Range value; empty: none
  int timeLimits = 1;   // the transfer may last this many range time limits
  bool log = false;     // log the request under logId
  int logId = 0;
};

class IRangeSink {
 public:
  virtual ~IRangeSink() = default;

  // Asked once, before the request goes out.
  virtual RangeOptions options() = 0;
  // One header line of a reply, every hop's (a status line starts a new
  // reply). False stops the transfer.
  virtual bool onHeaderLine(std::string_view line) = 0;
  // Body bytes; returns how many were taken (fewer stops the transfer).
  virtual std::size_t onBody(const char* data, std::size_t size) = 0;
  // Asked while the transfer runs: true stops it.
  virtual bool shouldStop() = 0;
  // After a stop: the sink had every byte it wanted (the stop is no failure),
  // or its own deadline passed (a time-out).
  virtual bool stoppedFull() const = 0;
  virtual bool stoppedLate() const = 0;
  // The transfer ended, however it ended: the sink puts away what it still
  // holds. False when that failed (the transfer then counts as a write error).
  virtual bool onEnd() { return true; }
};
