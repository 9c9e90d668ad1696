/*
 * Scans /proc for all-digit names and pairs each id with an executable name. ExeNameOf tries the
 * link first and the command line second, and both results pass through ExeNameFromLinkTarget. A
 * process for which neither yields a name, such as a kernel thread, is left out.
 */
#include "platform/ProcessList.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <memory>

#include "platform/CloexecStreams.h"

namespace platform {
namespace {

bool IsPidName(const char* name) {
  if (*name == '\0') return false;
  for (const char* p = name; *p != '\0'; ++p) {
    // The cast matters because isdigit is undefined for negative char values.
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

std::string ExeNameOf(const std::string& procDir) {
  char target[PATH_MAX] = {};
  // readlink adds no terminator, so the returned length bounds the string.
  const ssize_t n = readlink((procDir + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) return ExeNameFromLinkTarget(std::string(target, static_cast<std::size_t>(n)));
  InputFile cmdline(procDir + "/cmdline");
  std::string first;
  // Arguments in cmdline are separated by NUL, so this reads just the first.
  std::getline(cmdline.stream(), first, '\0');
  return ExeNameFromLinkTarget(first);
}

}  // namespace

std::string ExeNameFromLinkTarget(const std::string& target) {
  // Without a slash, npos + 1 wraps to 0 and the whole text is kept.
  std::string name = target.substr(target.rfind('/') + 1);
  const std::string deleted = " (deleted)";
  if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0) {
    name.erase(name.size() - deleted.size());
  }
  return name;
}

std::vector<ProcessEntry> ListProcesses() {
  std::vector<ProcessEntry> list;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
  if (!proc) return list;
  while (const dirent* entry = readdir(proc.get())) {
    if (!IsPidName(entry->d_name)) continue;
    ProcessEntry process{std::atoi(entry->d_name), ExeNameOf(std::string("/proc/") + entry->d_name)};
    if (!process.exeName.empty()) list.push_back(std::move(process));
  }
  return list;
}

}  // namespace platform
