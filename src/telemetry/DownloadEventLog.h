#pragma once
// The download engine's reports as telemetry events of one queue, under the
// names and fields of the program's event table.
#include "DownloadEvents.h"
#include "InstallEventLog.h"

class CSingleUserLog;

class DownloadEventLog final : public IDownloadEvents {
 public:
  explicit DownloadEventLog(CSingleUserLog& log) : m_events(log) {}

  void FlowError(const std::string& code) override { m_events.FlowError(code); }
  void ResumeUpload() override { m_events.ResumeUpload(); }
  void OpenFileError(int error) override { m_events.OpenFileError(error); }
  void CdnStatus(const std::string& status) override { m_events.CdnStatus(status); }
  void ProbeTries(const std::string& joined) override { m_events.ProbeTries(joined); }
  void SliceDownloading() override { m_events.SliceDownloading(); }

 private:
  InstallEventLog m_events;
};
