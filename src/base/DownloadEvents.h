#pragma once
// What the download engine reports while it works. The engine calls these
// without knowing who listens: the program turns them into telemetry events
// (telemetry/DownloadEventLog); a tool or test may listen or not.
#include <string>

class IDownloadEvents {
 public:
  // Hears nothing: for tools and tests that do not listen.
  static IDownloadEvents& Silent();

  virtual ~IDownloadEvents() = default;
  // The saved task list broke a rule of the task-info file ("DL025", "DL026").
  virtual void FlowError(const std::string& code) = 0;
  // A run resumes a download the saved list shows unfinished.
  virtual void ResumeUpload() = 0;
  // The package file could not be opened (errno).
  virtual void OpenFileError(int error) = 0;
  // The CDN's cache status in the length probe's reply.
  virtual void CdnStatus(const std::string& status) = 0;
  // The outcome of each length-probe try, joined by "/".
  virtual void ProbeTries(const std::string& joined) = 0;
  // A download round starts fetching slices.
  virtual void SliceDownloading() = 0;
};

inline IDownloadEvents& IDownloadEvents::Silent() {
  class Nobody final : public IDownloadEvents {
    void FlowError(const std::string&) override {}
    void ResumeUpload() override {}
    void OpenFileError(int) override {}
    void CdnStatus(const std::string&) override {}
    void ProbeTries(const std::string&) override {}
    void SliceDownloading() override {}
  };
  static Nobody nobody;
  return nobody;
}
