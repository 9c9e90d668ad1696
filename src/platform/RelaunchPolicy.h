#pragma once
// What the configuration service asked of a crash and a close
// (Downloader_config): 1 or 2 start the program again after a crash, and 2
// also uploads the diagnostic bundle on a close. The configuration's parse
// sets it; the crash handler reads it at crash time (a lock-free load, safe
// in a signal handler) and the close upload before it starts. 0 until a
// reply sets it.
#include <atomic>

namespace platform {

std::atomic<int>& RelaunchPolicy();

}  // namespace platform
