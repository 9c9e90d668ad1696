#pragma once
// Test switches read from "qm_downloader.cfg" beside the executable: an INI
// file with section [Settings] and the integer keys TestEnv, AutoRun and
// CrashTest. A key counts only when its value is exactly 1; without the file
// nothing is set. The file is read once: by the entry point (LoadSwitches) or
// at the first call, from any thread; later calls answer from that snapshot.
#include <string>

bool IsTestEnv();
bool IsAutoRun();
bool IsCrashTest();

namespace testsettings {

inline constexpr const char* kFileName = "qm_downloader.cfg";

// Integer value of key in section of an INI text, read like the platform's
// private-profile integer read: names compare without case, the value's
// leading sign and digits count, anything else gives defaultValue.
int ReadProfileInt(const std::string& iniText, const std::string& section, const std::string& key,
                   int defaultValue);

// Path of the settings file: the running executable's folder + kFileName.
std::string SettingsFilePath();

// Reads the settings file now and keeps its switches for the process: the
// entry point calls it at start; tests call it after changing the file.
void LoadSwitches();

// Reads the settings from another file (tests); empty restores the default.
// The snapshot is dropped: the next call reads the new file.
void SetSettingsFileForTesting(const std::string& path);

}  // namespace testsettings
