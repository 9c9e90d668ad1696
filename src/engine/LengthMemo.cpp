/*
 * Keeps one entry per URL behind a mutex; a repeated Remember replaces it, and Lookup returns a
 * copy that outlives a later Forget.
 */
#include "LengthMemo.h"

LengthMemo& LengthMemo::Process() {
  static LengthMemo memo;
  return memo;
}

void LengthMemo::Remember(const std::string& url, std::uint64_t length, const Validators& validators) {
  if (url.empty() || length == 0) return;
  platform::MutexLock lock(m_lock);
  m_entries[url] = Entry{length, validators};
}

LengthMemo::Entry LengthMemo::Lookup(const std::string& url) const {
  platform::MutexLock lock(m_lock);
  const auto it = m_entries.find(url);
  // A miss gives length 0, on which getContentLength asks the server.
  return it == m_entries.end() ? Entry{} : it->second;
}

void LengthMemo::Forget(const std::string& url) {
  platform::MutexLock lock(m_lock);
  m_entries.erase(url);
}
