#pragma once
// Downloads one URL to one local file by building a download driver, starting
// it and watching it from the calling thread, and checks a file's MD5.
// Blocking calls; every outcome is a result code.
#include <cstdint>
#include <functional>
#include <string>

#include "DownloadEvents.h"
#include "DownloadTimings.h"
#include "EnumErrorCode.h"

class CDownloader;

class CDownLoadImpl {
 public:
  // Progress of the package download (done, total bytes), called on the
  // supervising thread; the main window registers it.
  using ProgressCallback = std::function<void(std::int64_t done, std::int64_t total)>;

  // What the downloads report goes to events (telemetry, in the program).
  explicit CDownLoadImpl(DownloadTimings timings = DownloadTimings{},
                         IDownloadEvents& events = IDownloadEvents::Silent());

  // One download run (resuming through localPath + ".xml"). Returns an
  // EnumErrorCode value: Completed, GetLengthFailed, OpenFileFailed,
  // CreateThreadsFailed, NetworkDown, NoProgress, CdnFailed, LengthShort,
  // TooManyRedirects or PackageTooSmall. cdnReport receives the run's CDN
  // report. The package flag turns on task logging, progress reports and the
  // 1 MiB minimum.
  int SuperDownloadFile(const std::string& url, const std::string& localPath, std::string& cdnReport,
                        bool packageFlag);

  // MD5 of the file (lower-case hex) equal to expected or to extra; writes
  // marker + "###" + digest to filePath + ".db". False, and no marker, when
  // the file cannot be opened or read.
  static bool checkMD5(std::string filePath, std::string expected, std::string extra, std::string marker);
  // Lower-case hex MD5 of a file's bytes; empty when it cannot be opened or read.
  static std::string FileMd5(const std::string& filePath);
  // Writes the verified-package marker (0600, created or truncated). False,
  // logged and with no marker left, when any write or the close fails.
  static bool WriteMd5Marker(const std::string& markerPath, const std::string& content);

  void SetProgressCallback(ProgressCallback callback) { m_progress = std::move(callback); }
  // The number of workers of a run on this machine.
  static int WorkerCount();

 private:
  bool networkAlive() const;
  int stopRun(CDownloader& driver, std::string& cdnReport, int result);
  int finishSelfStoppedRun(CDownloader& driver, const std::string& localPath, std::string& cdnReport,
                           bool packageFlag, double slowest, double fastest);

  DownloadTimings m_timings;
  ProgressCallback m_progress;
  IDownloadEvents& m_events;
};
