#pragma once
// The install worker's telemetry: one typed call per step it reports. Which
// events a call sends, and their names and fields, are written once, in the
// table of InstallEventLog.cpp, as the collectors have always received them.
#include <cstdint>
#include <string>

class CSingleUserLog;

class InstallEventLog {
 public:
  explicit InstallEventLog(CSingleUserLog& log) : m_log(log) {}

  // The configuration record is ready; fromFile: it came from the embedded file.
  void ConfigurationReady(bool fromFile);
  // The download of attempt (the window's attempt counter) begins.
  void DownloadBegins(const std::string& attempt);
  // A round begins on the address of that kind ("Download_url", "Extra_download_url").
  void RoundBegins(const std::string& roundLabel);
  // What the CDN said in a round, when it said something.
  void CdnReport(const std::string& report);
  // The download rounds ended after seconds, at speed ("1.23MB/s");
  // totalSeconds is measured once more as the statistics are sent.
  void DownloadEnds(std::int64_t seconds, const std::string& speed, std::int64_t totalSeconds);
  void DownloadFailed(int result);
  void DownloadSucceeded(const std::string& addressKind);
  void VerifyBegins();
  void VerifyEnds(std::int64_t seconds);
  // The package passed the checks; the setup program comes next.
  void Verified(const std::string& attempt);
  void SetupBegins(const std::string& attempt);
  // The setup program did not start, or did not end in its time.
  void SetupFailed();
  void SetupEnds(std::int64_t seconds);
  // The installation ended after seconds; productVersion is sent when known.
  void InstallEnds(const std::string& attempt, std::int64_t seconds, const std::string& productVersion);

 private:
  enum class Id;
  void Send(Id id, const std::string& value = "");

  CSingleUserLog& m_log;
};
