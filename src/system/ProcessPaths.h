#pragma once
// Where this run keeps its own files, made once at start from the package
// stem: the log folder and this run's log file in it, the work folder
// (downloaded package, banner pictures) and the run's start stamp. A plain
// value: whoever needs the paths is handed it, nothing changes it later.
#include <string>

struct ProcessPaths {
  std::string logDir;       // state home/RARivadurize/logs/<stem>
  std::string logFilePath;  // logDir/<stem>_<startStamp>.log
  std::string workDir;      // cache home/RARivadurize/<stem>
  std::string startStamp;   // local time of the start, 17 digits

  // Derives the paths for stem and creates both folders (0700).
  static ProcessPaths Make(const std::string& stem);
};
