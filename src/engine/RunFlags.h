#pragma once
// The flags of one download run, read by every worker and transfer of it: one
// object owned by the run, lent to the workers, instead of a copy in each
// slice.
#include <atomic>
#include <memory>

struct RunFlags {
  // Set by the first reply showing that the remote file is no longer the
  // probed one; every transfer of the run stops.
  std::atomic<bool> remoteChanged{false};
  // Set once the server answered a request for several slices with anything
  // but exactly that range; from then on each slice is asked for on its own.
  std::atomic<bool> streamRefused{false};
  // The caller's cancel (empty: none): once set, every transfer stops.
  std::shared_ptr<const std::atomic<bool>> cancel;

  bool cancelled() const { return cancel && cancel->load(); }
};
