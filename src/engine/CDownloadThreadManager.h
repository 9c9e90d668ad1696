#pragma once
// The worker pool of one download run: opens the package file, owns the
// download's slice book (with the package write lock) and creates the
// download workers that share both.
#include <string>

#include "CThreadManager.h"
#include "DownloadEvents.h"
#include "DownloadTimings.h"
#include "RunFlags.h"
#include "SliceBook.h"
#include "platform/UniqueFd.h"

class CDownloadThreadManager : public CThreadManager {
 public:
  explicit CDownloadThreadManager(const std::string& localPath, const DownloadTimings& timings = DownloadTimings{},
                                  IDownloadEvents& events = IDownloadEvents::Silent());
  ~CDownloadThreadManager() override;

  // Opens the package (kept when it exists, else made empty; close-on-exec),
  // ending processes that run from it when it is busy, and starts count workers. Returns the number
  // of workers running, or -1 when the file cannot be opened.
  int createThreads(int count) override;
  bool isLocalFileExist() const;
  // Joins the workers first, then closes the package file.
  void closeLocalFile();
  // The run's flags, lent to each worker created after this call (null:
  // each worker keeps flags of its own, never set).
  void setRunFlags(RunFlags* flags) { m_runFlags = flags; }
  // The bookkeeping the workers and the dispatcher share.
  SliceBook& book() { return m_book; }
  const SliceBook& book() const { return m_book; }

 private:
  // The open attempt's errno in error (0 on success).
  platform::UniqueFd openPackage(int& error) const;
  platform::UniqueFd openAfterKill(int& error) const;

  SliceBook m_book;  // outlives the workers, which are joined in the destructor
  platform::UniqueFd m_file;
  std::string m_localPath;
  DownloadTimings m_timings;
  IDownloadEvents& m_events;
  RunFlags* m_runFlags = nullptr;
};
