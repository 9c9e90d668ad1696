#include "CDownloadThreadManager.h"

#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "CDownloadThread.h"
#include "FuntionImpl.h"
#include "Logger.h"
#include "platform/PrivateFiles.h"

CDownloadThreadManager::CDownloadThreadManager(const std::string& localPath, const DownloadTimings& timings,
                                               IDownloadEvents& events)
    : m_localPath(localPath), m_timings(timings), m_events(events) {
  m_workerWaitMs = timings.workerWaitMs;
}

CDownloadThreadManager::~CDownloadThreadManager() { closeLocalFile(); }

bool CDownloadThreadManager::isLocalFileExist() const {
  return platform::UniqueFd(open(m_localPath.c_str(), O_RDONLY | O_CLOEXEC)).valid();
}

platform::UniqueFd CDownloadThreadManager::openPackage(int& error) const {
  errno = 0;
  platform::UniqueFd file = platform::OpenPrivateFd(m_localPath, !isLocalFileExist());
  error = file.valid() ? 0 : errno;
  return file;
}

platform::UniqueFd CDownloadThreadManager::openAfterKill(int& error) const {
  // SIGKILL is delivered asynchronously: the program text stays busy until
  // the process has really gone, so the second open waits for that briefly.
  platform::UniqueFd file = openPackage(error);
  for (int i = 0; !file.valid() && error == ETXTBSY && i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    file = openPackage(error);
  }
  return file;
}

int CDownloadThreadManager::createThreads(int count) {
  int error = 0;
  if (!m_file.valid()) m_file = openPackage(error);
  if (!m_file.valid()) {
    QMLOG("local file is NULL error code = " << error);
    // The package of an earlier attempt may still be running (the file is
    // then busy as a program text): end it and try once more.
    if (error == ETXTBSY) {
      FuntionImpl::FindProcessByFullPath(m_localPath, true, true);
      m_file = openAfterKill(error);
    }
  }
  if (!m_file.valid()) {
    QMLOG("after kill local file is NULL error code = " << error);
    m_events.OpenFileError(error);
    return -1;
  }
  QMLOG(" Create threads and init: " << count);
  for (int i = 0; i < count; ++i) {
    adoptWorker(std::make_unique<CDownloadThread>(m_book, m_file.get(), m_timings, m_runFlags));
  }
  return static_cast<int>(threadCount());
}

void CDownloadThreadManager::closeLocalFile() {
  releaseThreads();
  m_file.reset();
}
