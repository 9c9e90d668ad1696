#pragma once
// The download engine's reports as telemetry events of one queue, under the
// names and fields the collectors have always received.
#include "DownloadEvents.h"

class CSingleUserLog;

class DownloadEventLog final : public IDownloadEvents {
 public:
  explicit DownloadEventLog(CSingleUserLog& log) : m_log(log) {}

  void FlowError(const std::string& code) override;
  void ResumeUpload() override;
  void OpenFileError(int error) override;
  void CdnStatus(const std::string& status) override;
  void ProbeTries(const std::string& joined) override;
  void SliceDownloading() override;

 private:
  CSingleUserLog& m_log;
};
