#pragma once
// What the length probes of this process learnt, per URL: the file's length
// and the validators of the answer that gave it, so a later round of the same
// process need not ask again. A stale entry is forgotten.
#include <cstdint>
#include <map>
#include <string>

#include "HttpHeaderText.h"
#include "platform/ThreadSafety.h"

class LengthMemo {
 public:
  struct Entry {
    std::uint64_t length = 0;  // 0: nothing remembered
    Validators validators;
  };

  // The process's memo, which the download rounds share.
  static LengthMemo& Process();

  // An empty URL or a zero length is not remembered.
  void Remember(const std::string& url, std::uint64_t length, const Validators& validators);
  Entry Lookup(const std::string& url) const;
  void Forget(const std::string& url);

 private:
  mutable platform::Mutex m_lock;
  std::map<std::string, Entry> m_entries QM_GUARDED_BY(m_lock);
};
