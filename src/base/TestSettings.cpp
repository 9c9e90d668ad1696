/*
 * Answers whether the program's test switches are on, from an INI file that is beside the
 * executable unless a test names another. The first question reads the file once through Switch
 * and keeps the result as bits in g_switches; later questions cost one atomic load and do not see
 * edits to the file. LoadSwitches reads it again, and SetSettingsFileForTesting drops the snapshot
 * so the next question does.
 */
#include "TestSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/Paths.h"
#include "platform/UniqueFd.h"

namespace testsettings {
namespace {

// Guards g_overridePath only; the switches are atomic and need no lock.
std::mutex g_overrideMutex;
std::string g_overridePath;

// The snapshot: kLoaded once the file was read, with the switches it set.
enum : unsigned { kLoaded = 1, kTestEnv = 2, kAutoRun = 4, kCrashTest = 8 };
// 0 means not read yet. kLoaded is set even when the file is missing or refused, so a snapshot
// with every switch off is not mistaken for an unread one.
std::atomic<unsigned> g_switches{0};

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Leading sign and digits, as the profile reader takes them; no digits: fallback.
int LeadingInt(const std::string& value, int fallback) {
  std::size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  if (i >= value.size() || !std::isdigit(static_cast<unsigned char>(value[i]))) return fallback;
  long long number = 0;
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
    // The cap keeps a long digit run from overflowing. 4294967297 is held at 4294967296, which
    // becomes 0 as an int, where plain narrowing would have made it 1 and turned a switch on.
    number = std::min<long long>(number * 10 + (value[i] - '0'), 1LL << 32);
  }
  return static_cast<int>(negative ? -number : number);
}

// The switches change hosts and behaviour: only a file of the user's own (or
// root's) that no one else may write counts. Empty when none counts.
std::string TrustedSettingsText() {
  const platform::UniqueFd owner(open(SettingsFilePath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  const int fd = owner.get();
  if (fd < 0) return "";
  struct stat st {};
  // The checks use the open descriptor, not the path, so they describe the very file that is read
  // below even if the path is replaced meanwhile.
  const bool trusted = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == geteuid() || st.st_uid == 0) &&
                       (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  std::string text;
  char buffer[4096];
  // The size is tested before each read, so reading stops once 65536 bytes are held; short reads
  // can carry the total up to 4095 bytes beyond that.
  for (ssize_t n = 0; trusted && text.size() < (1 << 16) && (n = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return trusted ? text : "";
}

unsigned ReadSwitches() {
  const std::string text = TrustedSettingsText();
  unsigned bits = kLoaded;
  const struct {
    const char* key;
    unsigned bit;
  } keys[] = {{"TestEnv", kTestEnv}, {"AutoRun", kAutoRun}, {"CrashTest", kCrashTest}};
  for (const auto& k : keys) {
    // Only the value 1 turns a switch on; 2, a missing key or text without digits leaves it off.
    if (ReadProfileInt(text, "Settings", k.key, 0) == 1) bits |= k.bit;
  }
  return bits;
}

bool Switch(unsigned bit) {
  unsigned bits = g_switches.load(std::memory_order_acquire);
  if ((bits & kLoaded) == 0) {
    // Threads that meet here read the same file; the first snapshot stays.
    const unsigned read = ReadSwitches();
    // When another thread stored first, the exchange fails and loads that thread's snapshot into
    // bits, so both answer from the same one.
    bits = g_switches.compare_exchange_strong(bits, read, std::memory_order_acq_rel) ? read : bits;
  }
  return (bits & bit) != 0;
}

}  // namespace

int ReadProfileInt(const std::string& iniText, const std::string& section, const std::string& key,
                   int defaultValue) {
  std::istringstream lines(iniText);
  std::string line;
  bool inSection = false;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      // A header without its closing bracket ends the current section, so the keys after it are
      // skipped.
      inSection = close != std::string::npos && SameNoCase(Trim(line.substr(1, close - 1)), section);
      continue;
    }
    const auto eq = line.find('=');
    if (!inSection || eq == std::string::npos) continue;
    // The first matching key decides, even when its value has no digits and gives the default;
    // later duplicates are not looked at.
    if (SameNoCase(Trim(line.substr(0, eq)), key)) return LeadingInt(Trim(line.substr(eq + 1)), defaultValue);
  }
  return defaultValue;
}

std::string SettingsFilePath() {
  {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    if (!g_overridePath.empty()) return g_overridePath;
  }
  const std::string exe = platform::ExecutablePath();
  // If the path has no slash, rfind gives npos, adding 1 wraps to 0, and the result is the bare
  // file name.
  return exe.substr(0, exe.rfind('/') + 1) + kFileName;
}

void LoadSwitches() { g_switches.store(ReadSwitches(), std::memory_order_release); }

void SetSettingsFileForTesting(const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    g_overridePath = path;
  }
  // Cleared after the path is set: a thread that sees the 0 then reads the new file. An empty path
  // brings back the file beside the executable.
  g_switches.store(0, std::memory_order_release);
}

}  // namespace testsettings

bool IsTestEnv() { return testsettings::Switch(testsettings::kTestEnv); }
bool IsAutoRun() { return testsettings::Switch(testsettings::kAutoRun); }
bool IsCrashTest() { return testsettings::Switch(testsettings::kCrashTest); }
