#include "platform/RelaunchPolicy.h"

namespace platform {
namespace {

// Constant-initialised: ready before any thread or signal can read it.
constinit std::atomic<int> g_policy{0};
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

std::atomic<int>& RelaunchPolicy() { return g_policy; }

}  // namespace platform
