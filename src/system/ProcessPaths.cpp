#include "ProcessPaths.h"

#include "FuntionImpl.h"
#include "platform/Paths.h"

ProcessPaths ProcessPaths::Make(const std::string& stem) {
  ProcessPaths paths;
  paths.startStamp = LocalTimeStamp17();
  paths.logDir = platform::StateHome() + "/RARivadurize/logs/" + stem;
  CreatePrivateDirectories(paths.logDir);
  paths.logFilePath = paths.logDir + "/" + stem + "_" + paths.startStamp + ".log";
  // Downloads go to the cache home: the user's own, movable data lives there.
  paths.workDir = platform::CacheHome() + "/RARivadurize/" + stem;
  CreatePrivateDirectories(paths.workDir);
  return paths;
}
