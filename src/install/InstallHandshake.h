#pragma once
// What an install session and its workers share, owned by the session and
// lent to each worker for the session's life:
// - the configuration record and the lock under which the session's
//   background query and the worker take turns to query and parse it; the
//   session reads what the worker made only after the worker's calls;
// - the flag by which the worker abandons the background query;
// - the close signal, set once when the window closes and watched by the
//   downloads, which may outlive a window that stopped waiting for them.
#include <atomic>
#include <memory>
#include <mutex>

#include "CConfigure.h"

class InstallHandshake {
 public:
  CConfigure config{0, 0, 0};
  std::mutex configLock;
  std::atomic<bool> asyncQueryAbandoned{false};

  void Close() { closed_->store(true); }
  bool Closed() const { return closed_->load(); }
  std::shared_ptr<const std::atomic<bool>> CloseSignal() const { return closed_; }

 private:
  std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};
