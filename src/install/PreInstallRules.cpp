/*
 * Judges before an installation whether the disks have room for it, where else it could go and
 * whether it needs a newer .NET Framework. Free space and mounts come from the functions in
 * PreInstallFacts. FallbackInstallFolder builds on the other rules: it drops unsuitable default
 * folders and reruns CheckFreeSpace on what remains. The .NET rule takes two steps, reading the
 * required version from a text file and then comparing it part by part.
 */
#include "PreInstallRules.h"

#include <array>
#include <cstdlib>

#include <unistd.h>

#include <filesystem>

#include "FuntionImpl.h"
#include "platform/Paths.h"
#include "platform/CloexecStreams.h"

PreInstallFacts SystemPreInstallFacts() {
  return {platform::ListProcesses, platform::ReadFreeSpace, platform::FilesystemOf, DefaultInstallFolders};
}

std::string ProgramFilesFolder() { return access("/opt", W_OK) == 0 ? "/opt" : platform::HomeDir() + "/.local/opt"; }

std::vector<std::string> DefaultInstallFolders() {
  std::vector<std::string> folders;
  if (access("/opt", W_OK) == 0) folders.push_back(std::string("/opt/") + kBrandFolder);
  folders.push_back(platform::HomeDir() + "/.local/opt/" + kBrandFolder);
  return folders;
}

bool IsSystemFolder(const std::string& path) {
  // Normalising first makes "/opt/../usr/x" count as "/usr/x"; it works on the text alone, so
  // symbolic links are not followed.
  const std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  if (!p.is_absolute()) return true;
  auto part = p.begin();
  ++part;                                                                                      // past "/"
  // A trailing slash gives an empty last element, so "/x/" is caught like "/x".
  if (part == p.end() || std::next(part) == p.end() || std::next(part)->empty()) return true;  // "/" or "/x"
  static const char* const kSystemTops[] = {"bin",    "boot", "dev", "etc",  "lib", "lib32", "lib64",
                                            "libx32", "proc", "run", "sbin", "sys", "usr"};
  for (const char* top : kSystemTops) {
    if (*part == top) return true;
  }
  return false;
}

namespace {

// A default folder may take the installation when it is a plain folder: not
// a system folder and not the root of a mounted filesystem.
bool IsPlainFolder(const PreInstallFacts& facts, const std::string& folder) {
  if (IsSystemFolder(folder)) return false;
  // A mount root lies on another filesystem than its parent. The folder must have no trailing
  // slash, or parent_path would return the folder itself.
  const std::string parent = std::filesystem::path(folder).lexically_normal().parent_path().string();
  return facts.filesystemOf(folder) == facts.filesystemOf(parent);
}

}  // namespace

std::optional<std::string> FallbackInstallFolder(const PreInstallFacts& facts, const std::string& editedFolder,
                                                 const std::string& productName, const std::string& downloadDir,
                                                 std::int64_t size) {
  if (!facts.defaultInstallFolders) return std::nullopt;
  // Candidates on the edited folder's own filesystem are skipped below, since moving there gains
  // no space.
  const std::string own = facts.filesystemOf(NormaliseInstallPath(editedFolder, productName));
  std::optional<std::string> best;
  std::uint64_t bestFree = 0;
  for (const std::string& folder : facts.defaultInstallFolders()) {
    const std::string target = NormaliseInstallPath(folder, productName);
    const std::string filesystem = facts.filesystemOf(target);
    platform::FreeSpace space;
    if (filesystem.empty() || filesystem == own || !IsPlainFolder(facts, folder)) continue;
    // Free space is read here first because CheckFreeSpace lets an unreadable filesystem pass; the
    // figure also ranks the candidates.
    if (!facts.freeSpace(target, space) || CheckFreeSpace(facts, downloadDir, target, size).result != 1) continue;
    if (!best || space.available > bestFree) {
      best = folder;
      bestFree = space.available;
    }
  }
  return best;
}

int FindProcessByName(const std::vector<platform::ProcessEntry>& processes, const std::string& name) {
  for (const auto& process : processes) {
    if (process.exeName == name) return process.pid;
  }
  return -1;
}

SpaceVerdict CheckFreeSpace(const PreInstallFacts& facts, const std::string& downloadDir,
                            const std::string& installPath, std::int64_t size) {
  // A negative size must stop here too, as the cast below would turn it into a huge number.
  if (size <= 0) return {};
  const auto bytes = static_cast<std::uint64_t>(size);
  platform::FreeSpace download;
  if (facts.freeSpace(downloadDir, download) && download.available <= bytes) return {-1, download.available, bytes};
  const bool sameDrive = facts.filesystemOf(installPath) == facts.filesystemOf(downloadDir);
  // For a size of 100, one shared filesystem must have more than 300 free and a separate one more
  // than 200; exactly 300 or 200 fails.
  const std::uint64_t needed = (sameDrive ? 3 : 2) * bytes;
  platform::FreeSpace install;
  if (facts.freeSpace(installPath, install) && install.available <= needed) return {-2, install.available, needed};
  return {};
}

std::string NormaliseInstallPath(const std::string& edited, const std::string& productName) {
  std::string path = edited;
  ReplaceAll(path, "\\", "/");
  // The name counts anywhere in the path, so for "App" the path "/data/AppOld" stays unchanged.
  if (path.find(productName) == std::string::npos) path += "/" + productName;
  return path;
}

std::string BrowsedInstallPath(const std::string& chosen) {
  if (chosen.find(kBrandFolder) != std::string::npos) return chosen;
  std::string path = chosen;
  if (path.empty() || path.back() != '/') path += "/";
  return path + kBrandFolder;
}

std::string ReadNetFrameRequirement(const std::string& folder) {
  platform::InputFile file(folder + "/NetFrameCheck.db");
  std::string line;
  bool inSettings = false;
  while (std::getline(file.stream(), line)) {
    line = line.substr(0, 1024);
    if (line.size() < 3) continue;
    if (line.find("[Text]") != std::string::npos) break;
    if (line.find("[Settings]") != std::string::npos) {
      inSettings = true;
      continue;
    }
    const std::size_t eq = line.find('=');
    // The key must start the line and touch the "=": with a space on either side of the name it
    // does not match.
    if (inSettings && eq != std::string::npos && eq > 0 && line.substr(0, eq) == "NetFrameworkVersion") {
      return line.substr(eq + 1);
    }
  }
  return {};
}

namespace {

// Reads "4.7.2" as 4, 7, 2, 0. strtol stops at the first character that is no digit, so "2-beta"
// counts as 2, and a fifth part is ignored.
std::array<long, 4> VersionParts(const std::string& text) {
  std::array<long, 4> parts{};
  std::size_t start = 0;
  for (long& part : parts) {
    if (start > text.size()) break;
    const std::size_t dot = text.find('.', start);
    part = std::strtol(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start).c_str(), nullptr,
                       10);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

}  // namespace

bool NeedsNewerNetFrame(const std::string& installed, const std::string& needed) {
  const auto local = VersionParts(installed), need = VersionParts(needed);
  for (std::size_t i = 0; i < local.size(); ++i) {
    // The first differing part decides, as numbers: installed 4.10 is not older than needed 4.8,
    // although it sorts lower as text.
    if (local[i] != need[i]) return local[i] < need[i];
  }
  return false;
}
