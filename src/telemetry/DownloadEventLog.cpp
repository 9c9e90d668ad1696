/*
 * Turns each report of the download engine into one telemetry call under a fixed category and
 * action, with the reported value as its text; the two reports without a value go out as funnel
 * events with an empty field.
 */
#include "DownloadEventLog.h"

#include "SingleUserLog.h"

void DownloadEventLog::FlowError(const std::string& code) { m_log.AddUserLog("Other", "FlowError", code, false); }

void DownloadEventLog::ResumeUpload() { m_log.AddUserLog_funnelEx("Download", "ResumUpload", "", "", false); }

void DownloadEventLog::OpenFileError(int error) {
  m_log.AddUserLog("Other", "OpenFileErrCode", std::to_string(error), false);
}

void DownloadEventLog::CdnStatus(const std::string& status) {
  m_log.AddUserLog("Download", "3.CDNStatus", status, false);
}

void DownloadEventLog::ProbeTries(const std::string& joined) { m_log.AddUserLog("Other", "Download", joined, false); }

void DownloadEventLog::SliceDownloading() { m_log.AddUserLog_funnelEx("Download", "SliceDownloading", "", "", false); }
