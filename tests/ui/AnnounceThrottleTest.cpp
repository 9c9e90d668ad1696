// How often a screen reader hears the status of a download: a fast download
// must not flood it, and the end must always be heard.
#include <gtest/gtest.h>

#include <chrono>

#include "ui/Accessibility.h"

namespace {

using std::chrono::milliseconds;

TEST(AnnounceThrottle, AtMostEveryTenPointsAndTwoSecondsButAlwaysStagesAndTheEnd) {
  std::chrono::steady_clock::time_point now{};
  // The throttle reads the time through this lambda, which holds `now` by reference, so assigning
  // to `now` moves its clock without any sleeping.
  ui::AnnounceThrottle throttle(10, milliseconds(2000), [&] { return now; });
  // Rows share one throttle and depend on their order. Points and time count from the last status
  // heard: 15 % at 2100 ms passes against 0 % at 0 ms, though it is just 6 points and 100 ms past
  // the silent row before it.
  struct Step {
    int atMs;
    int percent;
    int stage;
    bool heard;
    const char* why;
  } steps[] = {
      {0, 0, 0, true, "the first status"},
      {100, 12, 0, false, "ten points, but within two seconds"},
      {2000, 9, 0, false, "two seconds, but under ten points"},
      {2100, 15, 0, true, "ten points and two seconds"},
      {2200, 86, 1, true, "a new stage, at once"},
      {2300, 97, 1, false, "ten points, but within two seconds"},
      {2400, 100, 2, true, "the end, at once"},
      {9000, 100, 2, false, "the end is said once"},
  };
  for (const Step& s : steps) {
    // `atMs` is absolute, not a step from the previous row.
    now = std::chrono::steady_clock::time_point{} + milliseconds(s.atMs);
    EXPECT_EQ(throttle.Take(s.percent, s.stage), s.heard) << s.why << " (" << s.percent << " % at " << s.atMs << " ms)";
  }
  throttle.Reset();
  EXPECT_TRUE(throttle.Take(0, 0)) << "a new attempt starts afresh";
}

// In the table 100 % arrives together with a new stage. Here the stage stays 2, with 5 points
// gained and no time passed, so just reaching the end can make it heard.
TEST(AnnounceThrottle, ReachingTheEndWithinTheSameStageIsHeard) {
  std::chrono::steady_clock::time_point now{};
  ui::AnnounceThrottle throttle(10, milliseconds(2000), [&] { return now; });
  EXPECT_TRUE(throttle.Take(95, 2));
  EXPECT_TRUE(throttle.Take(100, 2));
}

}  // namespace
