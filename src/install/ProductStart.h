#pragma once
// Starting the installed product. Apart from the other helpers because it
// reports to the telemetry queue, which itself uses those helpers.
#include <string>

class CSingleUserLog;

namespace FuntionImpl {

// Starts the installed product (path in double quotes) in its own folder.
// 0 on success; -1 after logging and reporting "StartWindowError" with the
// error number ("2" for a missing file) on log.
int StartTargetMainExe(const std::string& quotedPath, int startFlag, CSingleUserLog& log);

// The product has no system service on Linux: nothing to stop, always 0.
int StopProductService();

}  // namespace FuntionImpl
