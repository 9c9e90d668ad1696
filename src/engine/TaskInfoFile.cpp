/*
 * Turns a list of tasks into XML text and back, and orders the file operations so that a saved
 * list does not run ahead of the package's data. BuildXml only makes text, which Store writes once
 * the package is flushed; read fills a SavedTaskList from such text later. Reading is lenient:
 * unknown elements are skipped, numbers that do not parse leave the field as it was, and whether
 * the slices fit together is not checked here.
 */
#include "TaskInfoFile.h"

#include <tinyxml2.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "Logger.h"
#include "platform/AtomicFile.h"
#include "platform/CloexecStreams.h"

namespace {

// The first factor is 64-bit, so the whole product is: 316224000000 would not fit a 32-bit int.
constexpr std::int64_t kMaxDownloadTimeMs = std::int64_t{10} * 366 * 24 * 3600 * 1000;  // ten years
constexpr std::size_t kMaxValidatorBytes = 256;                                         // as a probe keeps them

// doc must be the document parent belongs to, since tinyxml2 links only nodes of the same
// document, which owns and frees them.
void AddNumber(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* parent, const char* name, std::int64_t value) {
  parent->InsertEndChild(doc.NewElement(name))->ToElement()->SetText(value);
}

void AddText(tinyxml2::XMLDocument& doc, tinyxml2::XMLElement* parent, const char* name, const std::string& value) {
  parent->InsertEndChild(doc.NewElement(name))->ToElement()->SetText(value.c_str());
}

// Parsed into a local first, so text that is no number leaves the earlier value in place.
void ReadNumber(const tinyxml2::XMLElement* e, std::int64_t& field) {
  std::int64_t value = 0;
  if (e->QueryInt64Text(&value) == tinyxml2::XML_SUCCESS) field = value;
}

void ReadNumber(const tinyxml2::XMLElement* e, std::atomic<int>& field) {
  int value = 0;
  if (e->QueryIntText(&value) == tinyxml2::XML_SUCCESS) field = value;
}

// GetText returns null for an empty element, and a std::string must not be built from null.
std::string TextOf(const tinyxml2::XMLElement* e) { return e->GetText() != nullptr ? e->GetText() : ""; }

// One <Task> element into a task; unknown names ignored, later ones win.
std::unique_ptr<CTask> ReadTask(const tinyxml2::XMLElement* element) {
  auto task = std::make_unique<CTask>();
  for (const auto* e = element->FirstChildElement(); e != nullptr; e = e->NextSiblingElement()) {
    const std::string name = e->Name();
    if (name == "StartPos") {
      ReadNumber(e, task->StartPos);
    } else if (name == "EndPos") {
      ReadNumber(e, task->EndPos);
    } else if (name == "DownloadedPos") {
      // DownloadedPos is atomic and the 64-bit ReadNumber takes a plain reference; seeding the
      // copy with the present value makes a failed parse store it back unchanged.
      std::int64_t value = task->DownloadedPos.load();
      ReadNumber(e, value);
      task->DownloadedPos = value;
    } else if (name == "RemotePath") {
      task->RemotePath = TextOf(e);
    } else if (name == "LocalPath") {
      task->LocalPath = TextOf(e);
    } else if (name == "TaskStatus") {
      ReadNumber(e, task->TaskStatus);
    } else if (name == "TaskId") {
      ReadNumber(e, task->TaskId);
    } else if (name == "RequestTimes") {
      // The saved count is ignored, so a resumed download counts from zero.
      task->RequestTimes = 0;
    }
  }
  return task;
}

}  // namespace

TaskInfoFile::TaskInfoFile(const std::string& localPath, const std::string& taskInfoPath)
    : m_localPath(localPath), m_taskInfoPath(taskInfoPath) {}

bool TaskInfoFile::exists() const {
  // Opening for reading is the test, so a file that is there but cannot be read counts as missing.
  std::FILE* file = std::fopen(m_taskInfoPath.c_str(), "rbe");  // e: close-on-exec
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

void TaskInfoFile::read(SavedTaskList& list) const {
  tinyxml2::XMLDocument doc;
  if (exists()) {
    platform::InputFile in(m_taskInfoPath);
    std::stringstream text;
    if (in.is_open()) text << in.stream().rdbuf();
    const std::string content = text.str();
    // Clearing leaves no root element, so the loop below does not run and list keeps what the
    // caller put in.
    if (doc.Parse(content.c_str(), content.size()) != tinyxml2::XML_SUCCESS) doc.Clear();
  }
  const tinyxml2::XMLElement* root = doc.FirstChildElement();
  for (const auto* e = root != nullptr ? root->FirstChildElement() : nullptr; e != nullptr;
       e = e->NextSiblingElement()) {
    const std::string name = e->Name();
    if (name == "ContentLength") {
      ReadNumber(e, list.contentLength);
    } else if (name == "DownloadTime") {
      ReadNumber(e, list.downloadTime);
      // Only a statistic, but later sums add to it: a time no run could
      // have spent starts over.
      if (list.downloadTime < 0 || list.downloadTime > kMaxDownloadTimeMs) list.downloadTime = 0;
    } else if (name == "ETag" || name == "LastModified") {
      // Echoed to no server, only compared; an oversized one proves nothing.
      std::string text = TextOf(e);
      if (text.size() > kMaxValidatorBytes) text.clear();
      (name == "ETag" ? list.validators.etag : list.validators.lastModified) = text;
    } else if (name == "Task") {
      auto task = ReadTask(e);
      // Depends on element order: BuildXml writes ContentLength ahead of the tasks, and a task met
      // before it would take the value list started with.
      if (task->ContentLength == 0) task->ContentLength = list.contentLength;
      list.tasks.push_back(std::move(task));
    }
  }
}

void TaskInfoFile::removeWithPackage() const {
  std::remove(m_localPath.c_str());
  std::remove(m_taskInfoPath.c_str());
}

std::string TaskInfoFile::BuildXml(const std::vector<std::unique_ptr<CTask>>& tasks, std::int64_t contentLength,
                                   std::int64_t downloadTime, const Validators& validators) {
  tinyxml2::XMLDocument doc;
  auto* root = doc.NewElement("TaskInfo");
  doc.InsertEndChild(root);
  AddNumber(doc, root, "TasksCount", static_cast<std::int64_t>(tasks.size()));
  AddNumber(doc, root, "ContentLength", contentLength);
  AddNumber(doc, root, "DownloadTime", downloadTime);
  for (const auto& task : tasks) {
    auto* e = doc.NewElement("Task");
    root->InsertEndChild(e);
    AddNumber(doc, e, "StartPos", task->StartPos);
    AddNumber(doc, e, "EndPos", task->EndPos);
    AddNumber(doc, e, "DownloadedPos", task->DownloadedPos.load());
    AddText(doc, e, "RemotePath", task->RemotePath);
    AddText(doc, e, "LocalPath", task->LocalPath);
    AddNumber(doc, e, "TaskStatus", task->TaskStatus.load());
    AddNumber(doc, e, "TaskId", task->TaskId.load());
    AddNumber(doc, e, "RequestTimes", task->RequestTimes.load());
  }
  // After the slices, so every element before them stays where it was; a
  // later run compares them with its probe's to tell another file of the
  // same length.
  if (!validators.etag.empty()) AddText(doc, root, "ETag", validators.etag);
  if (!validators.lastModified.empty()) AddText(doc, root, "LastModified", validators.lastModified);
  tinyxml2::XMLPrinter printer;
  doc.Print(&printer);
  // The text belongs to printer; the returned std::string copies it before printer is destroyed.
  return printer.CStr();
}

bool TaskInfoFile::Store(const std::string& localPath, const std::string& taskInfoPath, const std::string& xml) {
  // Data first, list second: a crash in between leaves an older list beside newer data, whereas
  // the reverse could leave a list claiming bytes that never reached the disk. When the flush
  // fails the previous list stays.
  if (!platform::FlushFileData(localPath)) {
    QMLOG(" [Error]: "
          << "package not flushed, task info not saved");
    return false;
  }
  platform::ReplaceFileContent(taskInfoPath, xml);
  return true;
}

void TaskInfoFile::DiscardForChangedFile(const std::string& localPath, const std::string& taskInfoPath) {
  // The list goes first, so stopping between the two steps leaves a package without a list, not a
  // list claiming bytes of an emptied package. A package that does not exist is no error.
  std::remove(taskInfoPath.c_str());
  if (::truncate(localPath.c_str(), 0) != 0 && errno != ENOENT) {
    QMLOG(" [Error]: "
          << "package of the old file not truncated, errno " << errno);
  }
}
