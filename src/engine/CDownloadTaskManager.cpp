/*
 * Splits a remote file into slice tasks, or restores them from a saved list, and hands them out
 * for download. loadDownloadTask ties the steps together: it loads the saved list, checks it
 * against a probe of the server and turns to generateDownloadTask when there is no list or it
 * proves wrong. m_tasks owns the tasks, while m_pending and m_done hold raw pointers to them, so
 * the three must be cleared together. m_contentLength and m_savedValidators carry the loaded state
 * from loadTaskFromFile to verifyTaskInfo.
 */
#include "CDownloadTaskManager.h"

#include <algorithm>
#include <filesystem>

#include "Logger.h"

namespace {

// The -1 stands for a file that is missing or cannot be measured, which keeps it apart from the 0
// of an existing empty file.
std::int64_t FileSizeOrMinusOne(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

}  // namespace

CDownloadTaskManager::CDownloadTaskManager(const std::string& url, const std::string& localPath,
                                           const std::string& taskInfoPath, const DownloadTimings& timings,
                                           IDownloadEvents& events)
    : m_localPath(localPath),
      m_timings(timings),
      m_events(events),
      m_probe(url, localPath, timings, events),
      m_file(localPath, taskInfoPath) {
  m_runFlags.cancel = timings.cancel;
}

CDownloadTaskManager::~CDownloadTaskManager() = default;

CTask* CDownloadTaskManager::popPendingTask() {
  if (m_pending.empty()) return nullptr;
  CTask* task = m_pending.front();
  m_pending.pop_front();
  // The task joins m_done as soon as it is handed out, not when it finishes, so the size of m_done
  // counts running slices too; requeueFailedTask looks for it there.
  task->TaskStatus = kTaskHandedOut;
  m_done.push_back(task);
  return task;
}

int CDownloadTaskManager::pushPendingTask(CTask* task) {
  if (task == nullptr) return 0;
  m_pending.push_back(task);
  return 1;
}

int CDownloadTaskManager::pushDoneTask(CTask* task) {
  if (task == nullptr) return 0;
  m_done.push_back(task);
  return 1;
}

void CDownloadTaskManager::addTask(std::unique_ptr<CTask> task) {
  // The raw pointer is taken before the move. The heap object stays where it is when m_tasks
  // grows, so the pointers in the queues remain valid.
  CTask* raw = task.get();
  raw->Probed = m_probe.validators();
  m_tasks.push_back(std::move(task));
  m_tasksCount = static_cast<int>(m_tasks.size());
  if (raw->TaskStatus.load() == kTaskComplete) {
    pushDoneTask(raw);
  } else {
    pushPendingTask(raw);
  }
}

void CDownloadTaskManager::requeueFailedTask(CTask* task) {
  const auto it = std::find(m_done.begin(), m_done.end(), task);
  // A task that is not in m_done is ignored, which keeps a slice that is already pending from
  // being queued twice.
  if (it == m_done.end()) return;
  m_done.erase(it);
  pushPendingTask(task);
}

void CDownloadTaskManager::clearTasks() {
  m_done.clear();
  m_pending.clear();
  m_tasks.clear();
  m_tasksCount = 0;
}

void CDownloadTaskManager::logCounts(const char* what) const {
  QMLOG(" Tasks info, " << what << " ok, total " << m_tasks.size() << ", todo " << m_pending.size() << ", complete "
                        << m_done.size());
}

EnumErrorCode CDownloadTaskManager::generateDownloadTask(const std::string& tag, int logFlag) {
  std::string cdnResult;
  CURLcode code = CURLE_OK;
  const std::int64_t length = m_probe.measure(tag, code, cdnResult, logFlag);
  // Zero counts as a failure too, so an empty remote file yields no tasks.
  if (length <= 0) {
    QMLOG(" [Error]: "
          << "could not get the content length, curl code " << static_cast<int>(code));
    return code == CURLE_TOO_MANY_REDIRECTS ? TooManyRedirects : GetLengthFailed;
  }
  m_contentLength = length;
  int id = 0;
  for (const SliceRange& slice : MakeSlices(length)) {
    auto task = std::make_unique<CTask>();
    task->TaskId = ++id;
    task->RemotePath = m_probe.url();
    task->LocalPath = m_localPath;
    task->CdnResult = cdnResult;
    task->StartPos = slice.start;
    task->EndPos = slice.end;
    // Starting at the slice's own start position means that nothing of it is loaded yet.
    task->DownloadedPos = slice.start;
    task->ContentLength = length;
    task->LogFlag = logFlag;
    addTask(std::move(task));
  }
  if (logFlag != 0) logCounts("generate");
  return Completed;
}

bool CDownloadTaskManager::loadTaskFromFile(int logFlag) {
  SavedTaskList saved{m_contentLength, m_downloadTime, {}};
  m_file.read(saved);
  m_contentLength = saved.contentLength;
  m_downloadTime = saved.downloadTime;
  m_savedValidators = saved.validators;
  // Stays true for an empty list, but verifyTaskInfo rejects such a list before loadDownloadTask
  // looks at the flag.
  bool allComplete = true;
  for (auto& task : saved.tasks) {
    task->LogFlag = logFlag;
    if (task->TaskStatus.load() != kTaskComplete) allComplete = false;
    addTask(std::move(task));
  }
  if (logFlag != 0) logCounts("load");
  return allComplete;
}

// The verdict steers loadDownloadTask: 1 keeps the loaded list, 0 means the server gave no length,
// 2 a changed remote file and 3 an inconsistent list. After 2 or 3 the saved state is discarded
// and the download is planned anew.
int CDownloadTaskManager::verifyTaskInfo(int logFlag) {
  // A file that loaded no task (unreadable, no root) is an inconsistent list,
  // whatever its length says.
  if (m_tasks.empty()) {
    m_events.FlowError("DL026");
    return 3;
  }
  CURLcode code = CURLE_OK;
  std::string cdnResult;
  // Has to precede the validator comparison and the loop below, which both use the validators of
  // this probe.
  const std::int64_t remote = m_probe.probeLength(code, cdnResult, logFlag, nullptr);
  if (remote <= 0) return 0;
  if (remote != m_contentLength) {
    m_events.FlowError("DL025");
    return 2;
  }
  // Another file of the same length: the saved bytes are not its bytes.
  if (ValidatorsDiffer(m_savedValidators, m_probe.validators())) {
    QMLOG(" [Error]: "
          << "remote file changed between runs: saved etag " << m_savedValidators.etag << ", last-modified "
          << m_savedValidators.lastModified << "; probe etag " << m_probe.validators().etag << ", last-modified "
          << m_probe.validators().lastModified);
    m_events.FlowError("DL025");
    return 2;
  }
  // TaskListConsistent works on plain copies of the positions and states; of RemotePath it learns
  // only whether one is set.
  std::vector<SavedSlice> slices;
  slices.reserve(m_tasks.size());
  for (const auto& task : m_tasks) {
    // The loaded slices continue under this probe's validators.
    task->Probed = m_probe.validators();
    slices.push_back({task->StartPos, task->EndPos, task->DownloadedPos.load(), task->TaskId.load(),
                      task->TaskStatus.load(), !task->RemotePath.empty()});
  }
  if (!TaskListConsistent(slices, m_contentLength, FileSizeOrMinusOne(m_localPath))) {
    m_events.FlowError("DL026");
    return 3;
  }
  return 1;
}

void CDownloadTaskManager::discardSavedState() {
  // Drops the tasks first, then the package with its list; the zeroed length and time leave
  // nothing of the old download for generateDownloadTask to build on.
  clearTasks();
  m_savedValidators = {};
  m_file.removeWithPackage();
  m_contentLength = 0;
  m_downloadTime = 0;
}

EnumErrorCode CDownloadTaskManager::loadDownloadTask(const std::string& tag, int logFlag) {
  if (isTaskInfoExist()) {
    const bool allComplete = loadTaskFromFile(logFlag);
    const int verdict = verifyTaskInfo(logFlag);
    if (verdict == 1) {
      QMLOG(" Load tasks from file success!");
      if (!allComplete) m_events.ResumeUpload();
      // Completed says that the task list is ready, not that the file is: slices may still be
      // pending.
      return Completed;
    }
    if (verdict == 0) {
      // Without the server's answer nothing proves the saved state wrong:
      // keep the package and its task list for the next run.
      QMLOG(" [Error]: "
            << "could not verify the task info, length unknown");
      // With no tasks in memory a later saveTaskInfo returns without writing, so the list on disk
      // survives.
      clearTasks();
      return GetLengthFailed;
    }
    QMLOG(" taskinfo file error");
    discardSavedState();
  }
  return generateDownloadTask(tag, logFlag);
}

int CDownloadTaskManager::saveTaskInfo() {
  // An empty list says nothing worth keeping, and writing it would make the
  // next run discard a package that a saved list still describes.
  if (m_tasks.empty()) return 1;
  // The list is taken first and the package flushed after: every byte the
  // list claims is then on the disk before the list is, so a power loss never
  // leaves a list that claims bytes the package lacks.
  m_file.store(buildTaskInfoXml());
  return 1;
}

void CDownloadTaskManager::DiscardChangedFile(const std::string& url, const std::string& localPath,
                                              const std::string& taskInfoPath) {
  TaskInfoFile::DiscardForChangedFile(localPath, taskInfoPath);
  LengthProbe::Forget(url);
}

std::string CDownloadTaskManager::formatSizeUnits(std::int64_t bytes) { return FormatSizeUnits(bytes); }

std::string CDownloadTaskManager::formatSizeText(std::int64_t bytes) { return FormatSizeText(bytes); }
