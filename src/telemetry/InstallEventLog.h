#pragma once
// The program's telemetry as typed calls: one per step the window, the
// install session, its worker, the configuration query, the banner fetch and
// the download engine report. Which events a call sends, and their names and
// fields, are written once, in the table of InstallEventLog.cpp, as the
// collectors have always received them. The queue it sends to is a
// reference: a recorder always has one.
#include <cstdint>
#include <string>

class CSingleUserLog;

class InstallEventLog {
 public:
  explicit InstallEventLog(CSingleUserLog& log) : m_log(log) {}
  CSingleUserLog& Queue() const { return m_log; }

  // The events, one row each in the table.
  enum class Id;

  // The window: the program started; the facts of a computer it runs on for
  // the first time; the launch funnel; the window shown ms after creation;
  // closed on label at stage (both waited for).
  void ProgramStarted();
  void FirstRunOnComputer(const std::string& os, const std::string& language, const std::string& resolution);
  void Launched();
  void WindowShown(std::int64_t ms);
  void Closed(const std::string& label, const std::string& stage);
  // A 32-bit system refused at start (waited for).
  void StartupRefused32Bit();

  // The install click, the licence box's answer, the time of the first
  // click (date and hour), the language and whether the folder was changed.
  void InstallClicked();
  void PrivacyAnswered(bool agreed);
  void StartTime(const std::string& date, const std::string& hour);
  void InstallChoices(const std::string& languageName, bool pathChanged);
  // The pre-install checks: too little room where ("download", "install");
  // the folder is ready; it waits for a restart to be renamed.
  void NotEnoughSpace(const std::string& where, std::uint64_t freeBytes);
  void EnvironmentReady();
  void PathPendingRename();
  // The failure notice: shown, its retry and its advice link clicked.
  void DownloadFailureShown(const std::string& attempt);
  void RetryClicked(const std::string& attempt);
  void AdviceLinkClicked(const std::string& attempt);
  // The package size as first learnt.
  void PackageSize(std::int64_t bytes);
  // The product start: its funnel, with the waiting window's seconds (the
  // two hits are waited for when there is no waiting window).
  void ProductStarts(int waitSeconds);
  // The product could not be started: the system's error number.
  void ProductStartError(int error);

  // A flow error code ("DL…"): the failure of one step.
  void FlowError(const std::string& code);

  // The configuration service: a query of sync or async kind took seconds;
  // a reply came from host.
  void ConfigurationQueried(bool sync, unsigned seconds);
  void ConfigurationReceived(const std::string& host);
  // The configuration record is ready; fromFile: it came from the embedded file.
  void ConfigurationReady(bool fromFile);

  // The banner fetch: the list's and the pictures' time buckets.
  void BannerListTime(const std::string& bucket);
  void BannerPicturesTime(const std::string& bucket);

  // The download engine's reports.
  void ResumeUpload();
  void OpenFileError(int error);
  void CdnStatus(const std::string& status);
  void ProbeTries(const std::string& joined);
  void SliceDownloading();

  // The install worker. The download of attempt ("First", "Retry") begins.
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
  void Send(Id id, const std::string& value = "", bool wait = false);

  CSingleUserLog& m_log;
};
