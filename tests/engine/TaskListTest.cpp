// The task manager against a real server: learning the length, slicing,
// the task-info file and its validation.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <filesystem>

#include "CDownloadTaskManager.h"
#include "DownloadEventLog.h"
#include "EngineFixture.h"
#include "SliceBook.h"
#include "support/RecordingQueue.h"
#include "support/TestHttpServer.h"

namespace {

// Drives CDownloadTaskManager against a loopback HTTP server and a temporary directory, to check
// how it learns a length, cuts it into 4194304-byte slices and keeps that list as XML. A test
// registers a reply under path_, then asks Manager() for a manager on the package_ and info_
// paths. generateDownloadTask makes a fresh list, while loadDownloadTask starts from the saved
// list and falls back to a fresh one when the saved one does not fit. Results are read from the
// task list, the files on disk and the events collected in log_.
constexpr std::int64_t MiB = 1048576;

// log_ here hides the EngineTest member of the same name, whose Text() other engine tests search.
// The base is constructed first, so package_ and info_ can use its dir_ in their initialisers.
class TaskListTest : public EngineTest {
 protected:
  // Managers made here share package_, info_ and events_, so one built later can load what an
  // earlier one saved.
  std::unique_ptr<CDownloadTaskManager> Manager(const std::string& url) {
    return std::make_unique<CDownloadTaskManager>(url, package_, info_, FastTimings(), events_);
  }

  // The managers report to this test's own recorder, not the process's.
  std::unique_ptr<CSingleUserLog> log_ = OwnRecorder();
  // Built from *log_, so it must stay declared after log_: members are initialised in declaration
  // order and destroyed in reverse.
  DownloadEventLog events_{*log_};

  TestHttpServer server_;
  std::string path_ = UniquePath("setup.exe");
  std::string package_ = dir_ / "setup.exe";
  std::string info_ = dir_ / "setup.exe.xml";
};

// The slice count is the length divided by 4194304, rounded down, and the last slice takes the
// rest: 10485760 / 4194304 = 2.5 gives two slices, the second 6 MiB long. The first slice ends on
// its last byte, 4194303, but the final one ends at the length itself, one past the last byte.
TEST_F(TaskListTest, GeneratesSlicesFromTheProbedLength) {
  server_.ServeGenerated(path_, 10 * MiB);
  auto manager = Manager(server_.Url(path_));
  ASSERT_EQ(manager->generateDownloadTask("Download", 1), Completed);
  const auto& tasks = manager->allTasks();
  ASSERT_EQ(tasks.size(), 2u);
  EXPECT_EQ(tasks[0]->StartPos, 0);
  EXPECT_EQ(tasks[0]->EndPos, 4194303);
  EXPECT_EQ(tasks[1]->StartPos, 4194304);
  EXPECT_EQ(tasks[1]->EndPos, 10485760);
  for (const auto& task : tasks) {
    EXPECT_EQ(task->TaskStatus.load(), kTaskNew);
    // DownloadedPos is an absolute file position, not a count, so the untouched second slice
    // stands at 4194304 and not at 0.
    EXPECT_EQ(task->DownloadedPos.load(), task->StartPos);
    EXPECT_EQ(task->RequestTimes.load(), 0);
    EXPECT_EQ(task->ContentLength, 10 * MiB);
    EXPECT_TRUE(SliceBook().cdnStatusOf(*task).empty());
  }
  EXPECT_EQ(manager->pendingCount(), 2u);
  const auto events = log_->TakeRecordedEvents();
  // The detail has ten slots, one for each try at the length. A success on the first try leaves
  // the other nine as Null.
  EXPECT_TRUE(HasEvent(events, "Download", "Success/Null/Null/Null/Null/Null/Null/Null/Null/Null"));
  EXPECT_FALSE(HasEvent(CSingleUserLog::GetInstance()->TakeRecordedEvents(), "Download", ""));
}

// The chain is path_ to hop to final. Tasks carry the resolved address in RemotePath, so slice
// requests start at the end of the chain.
TEST_F(TaskListTest, RedirectChainLeavesTheFinalUrlOnManagerAndTasks) {
  const std::string final = UniquePath("final.exe");
  const std::string hop = UniquePath("hop");
  server_.ServeGenerated(final, 5 * MiB);
  server_.Redirect(hop, server_.Url(final));
  server_.Redirect(path_, hop, 301);  // relative Location
  auto manager = Manager(server_.Url(path_));
  ASSERT_EQ(manager->generateDownloadTask("Download", 1), Completed);
  EXPECT_EQ(manager->url(), server_.Url(final));
  for (const auto& task : manager->allTasks()) EXPECT_EQ(task->RemotePath, server_.Url(final));
}

TEST_F(TaskListTest, RedirectLoopEndsWithTooManyRedirects) {
  const std::string other = UniquePath("other");
  server_.Redirect(path_, server_.Url(other));
  server_.Redirect(other, server_.Url(path_));
  auto manager = Manager(server_.Url(path_));
  EXPECT_EQ(manager->generateDownloadTask("Download", 1), TooManyRedirects);
  EXPECT_TRUE(manager->allTasks().empty());
  const auto events = log_->TakeRecordedEvents();
  // 47 is libcurl's code for too many redirects. The loop does not change between tries, so the
  // same code repeats from slot to slot.
  EXPECT_TRUE(HasEvent(events, "Download",
                       "error:47/error:47/error:47/error:47/error:47/error:47/error:47/error:47/error:47/error:47"));
}

// Nothing is registered under path_, so the probe gets an answer but no usable length.
TEST_F(TaskListTest, MissingFileGivesGetLengthFailed) {
  auto manager = Manager(server_.Url(path_));
  EXPECT_EQ(manager->generateDownloadTask("Download", 1), GetLengthFailed);
}

TEST_F(TaskListTest, TaskInfoFileRoundTrip) {
  server_.ServeGenerated(path_, 10 * MiB + 5);
  auto first = Manager(server_.Url(path_));
  ASSERT_EQ(first->generateDownloadTask("Download", 0), Completed);
  // A finished inner slice stands on its inclusive end, 4194303. The second slice is left part
  // way, at 5000000 of 4194304 to 10485765, so that both states go through the file.
  first->allTasks()[0]->DownloadedPos = 4194303;
  first->allTasks()[0]->TaskStatus = kTaskComplete;
  first->allTasks()[1]->DownloadedPos = 5000000;
  first->allTasks()[1]->TaskStatus = kTaskFailed;
  first->allTasks()[1]->RequestTimes = 2;
  first->addDownloadTime(1234);
  first->saveTaskInfo();

  const std::string text = ReadFile(info_);
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // test and fixes the element order and the indentation.
  EXPECT_EQ(text.rfind("<TaskInfo>\n    <TasksCount>2</TasksCount>\n    <ContentLength>10485765</ContentLength>\n"
                       "    <DownloadTime>1234</DownloadTime>\n    <Task>\n        <StartPos>0</StartPos>\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("<RequestTimes>2</RequestTimes>"), std::string::npos);
  // No side file with the .tmp suffix may remain once the save is done.
  EXPECT_FALSE(std::filesystem::exists(info_ + ".tmp"));

  auto second = Manager(server_.Url(path_));
  // The result is false although the list was loaded, so the checks below look at the list itself
  // and do not take false for failure.
  EXPECT_FALSE(second->loadTaskFromFile(0));
  EXPECT_EQ(second->ContentLength(), 10 * MiB + 5);
  EXPECT_EQ(second->DownloadTime(), 1234);
  ASSERT_EQ(second->allTasks().size(), 2u);
  const CTask& a = *second->allTasks()[0];
  const CTask& b = *second->allTasks()[1];
  EXPECT_EQ(a.TaskStatus.load(), kTaskComplete);
  EXPECT_EQ(a.DownloadedPos.load(), 4194303);
  EXPECT_EQ(b.StartPos, 4194304);
  EXPECT_EQ(b.EndPos, 10 * MiB + 5);
  EXPECT_EQ(b.DownloadedPos.load(), 5000000);
  EXPECT_EQ(b.TaskStatus.load(), kTaskFailed);
  EXPECT_EQ(b.TaskId.load(), 2);
  EXPECT_EQ(b.RequestTimes.load(), 0);  // written, not read back
  EXPECT_EQ(b.RemotePath, server_.Url(path_));
  EXPECT_EQ(b.LocalPath, package_);
  EXPECT_EQ(b.ContentLength, 10 * MiB + 5);
  // Loading also sorts the slices by state: the complete one counts as done, the failed one as
  // pending again.
  EXPECT_EQ(second->doneTasks().size(), 1u);
  EXPECT_EQ(second->pendingCount(), 1u);
}

// Writes a task-info file by hand, as an older run or a damaged disk left it.
void WriteInfo(const std::string& path, std::int64_t length, const std::vector<SavedSlice>& slices,
               const std::string& url, const std::string& local, const std::string& downloadTime = "0") {
  // Values are joined without XML escaping, so url and local must not contain characters such as &
  // or <. downloadTime is text so that a test can write a value no real run would produce.
  std::string xml = "<TaskInfo>\n<TasksCount>" + std::to_string(slices.size()) + "</TasksCount>\n<ContentLength>" +
                    std::to_string(length) + "</ContentLength>\n<DownloadTime>" + downloadTime + "</DownloadTime>\n";
  // In the brace lists of the tests the fourth value is the id and the fifth the status. The
  // closing flag is not written to the file.
  for (const auto& s : slices) {
    xml += "<Task><StartPos>" + std::to_string(s.start) + "</StartPos><EndPos>" + std::to_string(s.end) +
           "</EndPos><DownloadedPos>" + std::to_string(s.downloaded) + "</DownloadedPos><RemotePath>" + url +
           "</RemotePath><LocalPath>" + local + "</LocalPath><TaskStatus>" + std::to_string(s.status) +
           "</TaskStatus><TaskId>" + std::to_string(s.id) + "</TaskId><RequestTimes>0</RequestTimes></Task>\n";
  }
  xml += "</TaskInfo>\n";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(xml.data(), 1, xml.size(), file);
  std::fclose(file);
}

// The file is created empty, closed, and then grown to the wanted size, which fills it with zero
// bytes. Only its existence and size matter to the tests.
void WritePackage(const std::string& path, std::int64_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fclose(file);
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));
}

TEST_F(TaskListTest, InvalidSavedStateIsDiscardedAndRegeneratedInTheSameCall) {
  const std::int64_t length = 10 * MiB;
  // Each row breaks one rule. In the first the slices agree with their own 9 MiB length, so only
  // the comparison with the server's 10 MiB can fail. In the gap row byte 4194304 belongs to no
  // slice, and in the next one 4194999 lies beyond the end at 4194303. With INT64_MAX as an end,
  // "end + 1 equals the next start" cannot be computed in a signed 64-bit value.
  const struct {
    const char* what;
    std::int64_t savedLength;
    std::vector<SavedSlice> slices;
    const char* flowError;
  } cases[] = {
      {"remote length changed",
       9 * MiB,
       {{0, 4194303, 100, 1, 2, true}, {4194304, 9 * MiB, 4194304, 2, 0, true}},
       "DL025"},
      {"gap between slices", length, {{0, 4194303, 100, 1, 2, true}, {4194305, length, 4194305, 2, 0, true}}, "DL026"},
      {"position past its slice",
       length,
       {{0, 4194303, 4194999, 1, 2, true}, {4194304, length, 4194304, 2, 0, true}},
       "DL026"},
      // Numbers at the very top of the range, where careless sums overflow.
      {"first slice ends at the largest position",
       length,
       {{0, INT64_MAX, 100, 1, 2, true}, {4194304, length, 4194304, 2, 0, true}},
       "DL026"},
      {"last slice ends and stands at the largest position",
       length,
       {{0, 4194303, 100, 1, 2, true}, {4194304, INT64_MAX, INT64_MAX, 2, 1, true}},
       "DL026"},
  };
  for (const auto& c : cases) {
    path_ = UniquePath("setup.exe");
    server_.ServeGenerated(path_, length);
    WriteInfo(info_, c.savedLength, c.slices, server_.Url(path_), package_);
    WritePackage(package_, 5000);
    // Empties the recorder, so that a FlowError from the previous row cannot satisfy the check for
    // this one.
    log_->TakeRecordedEvents();
    auto manager = Manager(server_.Url(path_));
    EXPECT_EQ(manager->loadDownloadTask("Download", 1), Completed) << c.what;
    EXPECT_TRUE(HasEvent(log_->TakeRecordedEvents(), "FlowError", c.flowError)) << c.what;
    // The package has to go with the list, because its bytes are only meaningful together with the
    // saved positions.
    EXPECT_FALSE(std::filesystem::exists(package_)) << c.what;
    EXPECT_FALSE(std::filesystem::exists(info_)) << c.what;
    EXPECT_EQ(manager->ContentLength(), length) << c.what;
    ASSERT_EQ(manager->allTasks().size(), 2u) << c.what;
    // The saved rows put the first slice at 100 or 4194999, so 0 proves that the list was made
    // anew.
    EXPECT_EQ(manager->allTasks()[0]->DownloadedPos.load(), 0) << c.what;
    EXPECT_EQ(manager->pendingCount(), 2u) << c.what;
  }
}

TEST_F(TaskListTest, UnreadableTaskInfoIsRegenerated) {
  server_.ServeGenerated(path_, 5 * MiB);
  std::FILE* file = std::fopen(info_.c_str(), "wb");
  // The XML stops in the middle of an element. There is no package beside it either, so discarding
  // the state has to cope with a missing file.
  std::fputs("<TaskInfo><Task><StartPos>12", file);
  std::fclose(file);
  auto manager = Manager(server_.Url(path_));
  EXPECT_EQ(manager->loadDownloadTask("Download", 1), Completed);
  EXPECT_TRUE(HasEvent(log_->TakeRecordedEvents(), "FlowError", "DL026"));
  // 5 MiB is 1.25 slices, which rounds down to one.
  EXPECT_EQ(manager->allTasks().size(), 1u);
}

TEST_F(TaskListTest, AllCompleteListLoadsWithNothingPendingAndNoResumeEvent) {
  const std::int64_t length = 10 * MiB;
  server_.ServeGenerated(path_, length);
  // The two complete slices stand at different kinds of end: 4194303 is the inclusive end of the
  // first, while the last one stands at the length.
  WriteInfo(info_, length, {{0, 4194303, 4194303, 1, 1, true}, {4194304, length, length, 2, 1, true}},
            server_.Url(path_), package_);
  WritePackage(package_, length);
  auto manager = Manager(server_.Url(path_));
  EXPECT_EQ(manager->loadDownloadTask("Download", 1), Completed);
  EXPECT_EQ(manager->pendingCount(), 0u);
  EXPECT_EQ(manager->doneTasks().size(), 2u);
  const auto events = log_->TakeRecordedEvents();
  EXPECT_FALSE(HasEvent(events, "ResumUpload", ""));
  EXPECT_FALSE(HasEvent(events, "FlowError", ""));
}

TEST_F(TaskListTest, PartialListResumesWithTheResumeEvent) {
  const std::int64_t length = 10 * MiB;
  server_.ServeGenerated(path_, length);
  // Status 1 marks the finished slice and 2 the failed one. The package is 5000000 bytes long,
  // matching the position at which the second slice resumes.
  WriteInfo(info_, length, {{0, 4194303, 4194303, 1, 1, true}, {4194304, length, 5000000, 2, 2, true}},
            server_.Url(path_), package_);
  WritePackage(package_, 5000000);
  auto manager = Manager(server_.Url(path_));
  EXPECT_EQ(manager->loadDownloadTask("Download", 1), Completed);
  EXPECT_EQ(manager->pendingCount(), 1u);
  EXPECT_TRUE(HasEvent(log_->TakeRecordedEvents(), "ResumUpload", ""));
}

TEST_F(TaskListTest, AnImpossibleDownloadTimeStartsOverAtZero) {
  const std::int64_t length = 10 * MiB;
  // The first value fits in 64 bits but would overflow as soon as time is added. It and the
  // negative one load as 0, while 123456 is kept and becomes 124456 after the addition below.
  const std::pair<const char*, std::int64_t> cases[] = {{"9223372036854775807", 0}, {"-5", 0}, {"123456", 123456}};
  for (const auto& [saved, loaded] : cases) {
    path_ = UniquePath("setup.exe");
    server_.ServeGenerated(path_, length);
    WriteInfo(info_, length, {{0, 4194303, 4194303, 1, 1, true}, {4194304, length, 5000000, 2, 2, true}},
              server_.Url(path_), package_, saved);
    WritePackage(package_, 5000000);
    auto manager = Manager(server_.Url(path_));
    EXPECT_EQ(manager->loadDownloadTask("Download", 1), Completed) << saved;
    EXPECT_EQ(manager->DownloadTime(), loaded) << saved;
    manager->addDownloadTime(1000);
    EXPECT_EQ(manager->DownloadTime(), loaded + 1000) << saved;
  }
}

TEST_F(TaskListTest, UnreachableServerKeepsTheSavedState) {
  // Without the server's answer nothing proves the saved state wrong.
  const std::int64_t length = 10 * MiB;
  // The server lives only in the inner block, so its port has stopped answering by the time the
  // manager uses the url.
  std::string url;
  {
    TestHttpServer gone;
    url = gone.Url(path_);
  }
  WriteInfo(info_, length, {{0, 4194303, 4194303, 1, 1, true}, {4194304, length, 5000000, 2, 2, true}}, url, package_);
  WritePackage(package_, 5000000);
  auto manager = Manager(url);
  EXPECT_EQ(manager->loadDownloadTask("Download", 1), GetLengthFailed);
  EXPECT_TRUE(std::filesystem::exists(package_));
  EXPECT_TRUE(std::filesystem::exists(info_));
  EXPECT_TRUE(manager->allTasks().empty());
}

TEST_F(TaskListTest, LargeFileListRoundTripsWithSixtyFourBitPositions) {
  // Above 2147483647, so a position held in a signed 32-bit value anywhere on the way would come
  // back wrong.
  const std::int64_t length = 3000000000LL;
  server_.ServeGenerated(path_, length);
  auto first = Manager(server_.Url(path_));
  ASSERT_EQ(first->generateDownloadTask("Download", 0), Completed);
  // 3000000000 / 4194304 is about 715.3, so there are 715 slices. The last starts at 714 * 4194304
  // = 2994733056, and the position set next lies inside it.
  ASSERT_EQ(first->allTasks().size(), 715u);
  first->allTasks().back()->DownloadedPos = 2999999000LL;
  first->saveTaskInfo();
  auto second = Manager(server_.Url(path_));
  second->loadTaskFromFile(0);
  ASSERT_EQ(second->allTasks().size(), 715u);
  EXPECT_EQ(second->allTasks().back()->StartPos, 714LL * 4194304);
  EXPECT_EQ(second->allTasks().back()->EndPos, length);
  EXPECT_EQ(second->allTasks().back()->DownloadedPos.load(), 2999999000LL);
}

}  // namespace
