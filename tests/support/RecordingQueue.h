#pragma once
// A telemetry queue of a test's own: it records every event for the test to
// read and sends nothing, so no other test drains or fills it. With a stem it
// also has its own log and work folders under the test's XDG homes.
#include <memory>
#include <string>

#include "SingleUserLog.h"

inline std::unique_ptr<CSingleUserLog> OwnRecorder(const std::string& logStem = "") {
  UserLogSettings settings;
  settings.withWebLog = false;
  settings.disabled = false;
  std::unique_ptr<CSingleUserLog> log = CSingleUserLog::CreateStandalone(settings);
  if (!logStem.empty()) log->UsePaths(ProcessPaths::Make(logStem));
  log->TakeRecordedEvents();
  return log;
}
