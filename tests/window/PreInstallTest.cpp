// The checks before an installation starts: the rules over injected facts,
// and the window's answer to each failure (message box, flow error, page).
#include <QTest>
#include <filesystem>
#include <fstream>

#include "Common/MessageBoxWnd.h"
#include "ConfigurationService.h"
#include "PreInstallRules.h"
#include "WindowTestSupport.h"
#include "support/StandInServer.h"
#include "platform/SystemFacts.h"
#include "ui/ControlOps.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSize = 1000;

// Download folder on filesystem "A"; the install folder on "A" or "B".
PreInstallFacts Facts(std::uint64_t downloadFree, std::uint64_t installFree, bool sameDrive) {
  // Paths that start with "/dl" read downloadFree and all others installFree; rfind(x, 0) == 0 is
  // a prefix test that looks at position 0 alone. The total is set to the same figure, so a case
  // is fully described by one number per drive.
  PreInstallFacts facts;
  facts.freeSpace = [=](const std::string& path, platform::FreeSpace& space) {
    space.available = path.rfind("/dl", 0) == 0 ? downloadFree : installFree;
    space.total = space.available;
    return true;
  };
  // The || binds tighter than ?:, so the answer is "A" for a download path on either setting and
  // for an install path only when sameDrive is set.
  facts.filesystemOf = [=](const std::string& path) { return path.rfind("/dl", 0) == 0 || sameDrive ? "A" : "B"; };
  return facts;
}

}  // namespace

// Result 1 lets the install go on, -1 means the download drive is short and -2 the install drive;
// free then carries the figure that fell short and is 0 on success.
TEST(PreInstallRules, FreeSpaceTable) {
  struct Row {
    std::uint64_t download, install;
    bool same;
    int result;
    std::uint64_t free;
  };
  // With kSize 1000 each limit is tested on both sides. On one drive 3001 passes and 3000 fails;
  // on two drives 2001 passes and 2000 fails. The last row takes the 2001 that passes on another
  // drive and fails it on the same one. The first row has ample install space, so its -1 can only
  // come from the download side.
  const Row rows[] = {
      {kSize, 1 << 20, true, -1, kSize},       // equal to the package: not enough
      {kSize + 1, 3 * kSize + 1, true, 1, 0},  // same drive: more than three times
      {kSize + 1, 3 * kSize, true, -2, 3 * kSize},
      {kSize + 1, 2 * kSize + 1, false, 1, 0},  // other drive: more than twice
      {kSize + 1, 2 * kSize, false, -2, 2 * kSize},
      {kSize + 1, 2 * kSize + 1, true, -2, 2 * kSize + 1},
  };
  for (const Row& row : rows) {
    const SpaceVerdict v = CheckFreeSpace(Facts(row.download, row.install, row.same), "/dl", "/inst/Vantor", kSize);
    EXPECT_EQ(v.result, row.result) << row.download << " " << row.install << " " << row.same;
    EXPECT_EQ(v.free, row.free) << row.download << " " << row.install;
  }
  // A size of 0 has to pass even with nothing free, since there is no requirement to measure
  // against.
  EXPECT_EQ(CheckFreeSpace(Facts(0, 0, true), "/dl", "/inst", 0).result, 1);  // size unknown
  // A free figure that cannot be read passes as well: a failed query must not block an install
  // that might have room.
  PreInstallFacts unreadable = Facts(0, 0, true);
  unreadable.freeSpace = [](const std::string&, platform::FreeSpace&) { return false; };
  EXPECT_EQ(CheckFreeSpace(unreadable, "/dl", "/inst", kSize).result, 1);
}

namespace {

// Facts over a mount table: a path lies on the mount with the longest root
// that holds it; a free figure of kUnreadable cannot be read.
constexpr std::uint64_t kUnreadable = ~0ull;
struct Mount {
  std::string root;
  std::uint64_t free;
};

// Asking for root + "/" keeps "/home" from claiming "/home2"; "/" needs its own test because "//"
// would match nothing here. For "/mnt/small/Apps" both "/" and "/mnt/small" hold, and the longer
// root wins. The result points into mounts, so it is valid only while that vector lives, and it is
// null when no mount holds the path.
const Mount* MountOf(const std::vector<Mount>& mounts, const std::string& path) {
  const Mount* best = nullptr;
  for (const Mount& m : mounts) {
    const bool holds = m.root == "/" || path == m.root || path.rfind(m.root + "/", 0) == 0;
    if (holds && (best == nullptr || m.root.size() > best->root.size())) best = &m;
  }
  return best;
}

// The callbacks hold their own copies of the table and the folder list, so the returned facts stay
// usable after the arguments are gone.
PreInstallFacts MountFacts(std::vector<Mount> mounts, std::vector<std::string> defaults) {
  PreInstallFacts facts;
  facts.freeSpace = [mounts](const std::string& path, platform::FreeSpace& space) {
    const Mount* m = MountOf(mounts, path);
    // A path on no mount and a mount marked kUnreadable both fail the query, leaving space
    // untouched.
    if (m == nullptr || m->free == kUnreadable) return false;
    space.available = space.total = m->free;
    return true;
  };
  facts.filesystemOf = [mounts](const std::string& path) {
    const Mount* m = MountOf(mounts, path);
    // An empty name stands for a path whose filesystem is not known.
    return m == nullptr ? std::string() : m->root;
  };
  facts.defaultInstallFolders = [defaults] { return defaults; };
  return facts;
}

}  // namespace

// A typed folder on a full filesystem moves only to one of the program's
// default folders, on another filesystem with room; never to a mount root.
TEST(PreInstallRules, FallbackFolderTable) {
  // The download folder lies below /home, so a folder on that filesystem needs more than 3 *
  // kSize, while one on "/" needs more than 2 * kSize. That is why 3000 on /home and 2000 on "/"
  // count as no room in the rows below.
  const std::string opt = "/opt/Vantor", own = "/home/u/.local/opt/Vantor", dl = "/home/u/.cache/RARivadurize/s";
  const std::vector<std::string> both = {opt, own};
  // An expected value of nullopt means there is no folder to move to.
  struct Row {
    const char* what;
    std::vector<Mount> mounts;
    std::vector<std::string> defaults;
    std::string edited;
    std::optional<std::string> expected;
  };
  // Among default folders that qualify, the one with most free space wins: with 5000 on "/" and
  // 50000 on /home, opt would do but own is taken. Equal figures keep the earlier entry of the
  // list, which is opt in both. A default with no mount entry is passed over and the next one is
  // tried.
  const Row rows[] = {
      {"the root filesystem has most room: the machine-wide folder, not the root",
       {{"/", 100 * kSize}, {"/home", 50 * kSize}, {"/mnt/small", kSize}},
       both,
       "/mnt/small/Apps",
       opt},
      {"home has most room", {{"/", 5 * kSize}, {"/home", 50 * kSize}, {"/mnt/small", kSize}}, both, "/mnt/small", own},
      {"/opt not writable: only the user's folder",
       {{"/", 100 * kSize}, {"/home", 50 * kSize}, {"/mnt/t", 0}},
       {own},
       "/mnt/t/x",
       own},
      {"the edited folder's own filesystem is no way out",
       {{"/", 100 * kSize}, {"/home", 2 * kSize}},
       both,
       "/home/u/Apps",
       opt},
      {"the default folder itself on the short filesystem", {{"/", 2 * kSize}, {"/home", 100 * kSize}}, both, opt, own},
      {"nothing has room", {{"/", 2 * kSize}, {"/home", 3 * kSize}, {"/mnt/t", kSize}}, both, "/mnt/t", std::nullopt},
      {"a default folder that is a mount root is skipped",
       {{"/", 5 * kSize}, {"/opt/Vantor", 900 * kSize}, {"/home", 50 * kSize}, {"/mnt/t", 0}},
       both,
       "/mnt/t",
       own},
      {"unreadable free space is not vouched for",
       {{"/", kUnreadable}, {"/home", 3 * kSize}, {"/mnt/t", 0}},
       both,
       "/mnt/t",
       std::nullopt},
      {"system folders and top folders are never taken",
       {{"/", 100 * kSize}, {"/home", 3 * kSize}, {"/mnt/t", 0}},
       {"/usr/Vantor", "/Vantor", "/", "opt/Vantor"},
       "/mnt/t",
       std::nullopt},
      {"a tie keeps the machine-wide folder",
       {{"/", 50 * kSize}, {"/home", 50 * kSize}, {"/mnt/t", 0}},
       both,
       "/mnt/t",
       opt},
      {"no mount table entry for the default", {{"/home", 50 * kSize}, {"/mnt/t", 0}}, both, "/mnt/t", own},
  };
  for (const Row& row : rows) {
    const auto facts = MountFacts(row.mounts, row.defaults);
    EXPECT_EQ(FallbackInstallFolder(facts, row.edited, "Vantor Mark Eraser", dl, kSize), row.expected) << row.what;
  }
  // Calling an empty std::function throws std::bad_function_call, so the rule has to test this
  // callback before use and answer that there is no fallback.
  PreInstallFacts none = MountFacts({{"/", 100 * kSize}}, {});
  none.defaultInstallFolders = nullptr;
  EXPECT_EQ(FallbackInstallFolder(none, "/mnt/t", "Vantor Mark Eraser", dl, kSize), std::nullopt);
}

TEST(PreInstallRules, SystemFolders) {
  // Refused are the root, folders directly below it with or without a trailing slash, relative
  // paths and places such as /usr, /etc and /proc at greater depth. "/home/../usr/Vantor" must be
  // resolved first, or its /home prefix would hide that it ends up in /usr.
  for (const char* path : {"/", "/Vantor", "/opt", "/opt/", "/usr/local/Vantor", "/etc/x/y", "relative/Vantor",
                           "/home/../usr/Vantor", "/proc/1/x"}) {
    EXPECT_TRUE(IsSystemFolder(path)) << path;
  }
  // One level below /opt is enough, although /opt itself is refused. /var/lib/u/Vantor shows that
  // depth inside /var is not refused outright.
  for (const char* path : {"/opt/Vantor", "/home/u/.local/opt/Vantor", "/srv/Tools/Vantor", "/var/lib/u/Vantor"}) {
    EXPECT_FALSE(IsSystemFolder(path)) << path;
  }
}

TEST(PreInstallRules, PathsAndProcessNames) {
  // The brand folder is appended unless the path already contains the brand, so "/srv/Vantor Apps"
  // stays as it is. For "/" the join must not give "//Vantor".
  EXPECT_EQ(BrowsedInstallPath("/srv/Tools"), "/srv/Tools/Vantor");
  EXPECT_EQ(BrowsedInstallPath("/"), "/Vantor");
  EXPECT_EQ(BrowsedInstallPath("/srv/Vantor Apps"), "/srv/Vantor Apps");
  // Backslashes become slashes before the product folder is appended. The next case already has
  // that folder in the middle of the path, and a second one must not be added at the end.
  EXPECT_EQ(NormaliseInstallPath("/srv\\Tools\\Vantor", "Vantor Mark Eraser"), "/srv/Tools/Vantor/Vantor Mark Eraser");
  EXPECT_EQ(NormaliseInstallPath("/opt/Vantor Mark Eraser/x", "Vantor Mark Eraser"), "/opt/Vantor Mark Eraser/x");
  // Process names are compared with their case: the entry with pid 7 differs only in case and must
  // be skipped in favour of 9. Without an exact match the result is -1, which cannot be a pid.
  const std::vector<platform::ProcessEntry> list = {{7, "markeraser.exe"}, {9, "MarkEraser.exe"}};
  EXPECT_EQ(FindProcessByName(list, "MarkEraser.exe"), 9);
  EXPECT_EQ(FindProcessByName({{7, "markeraser.exe"}}, "MarkEraser.exe"), -1);
  // Linux appends " (deleted)" to the link target in /proc when the running executable has been
  // removed or replaced; the suffix has to go or the name would not match.
  EXPECT_EQ(platform::ExeNameFromLinkTarget("/usr/bin/MarkEraser.exe (deleted)"), "MarkEraser.exe");
}

TEST(PreInstallRules, TheRealMachine) {
  // Reads the live process list and looks for this test program itself, so renaming the
  // qm_window_tests binary breaks the check.
  const auto processes = platform::ListProcesses();
  EXPECT_GE(FindProcessByName(processes, "qm_window_tests"), 1);
  TempDir dir;
  platform::FreeSpace space;
  // The folder does not exist yet, as is usual before a first install, so the figures must come
  // from an existing parent.
  EXPECT_TRUE(platform::ReadFreeSpace(dir / "not/yet/there", space));
  EXPECT_GE(space.total, space.available);
  EXPECT_EQ(platform::FilesystemOf(dir / "not/yet/there"), platform::FilesystemOf(dir.path()));
  // Without this check the comparison above would also hold for two empty names.
  EXPECT_FALSE(platform::FilesystemOf(dir.path()).empty());
}

TEST(PreInstallRules, NetFrameRequirement) {
  TempDir dir;
  // No NetFrameCheck.db in the folder means no requirement, given as an empty string.
  EXPECT_EQ(ReadNetFrameRequirement(dir.path()), "");
  // The key counts only under [Settings]; the same key under [Text] is ignored.
  dir.Write("NetFrameCheck.db", "[Text]\nNetFrameworkVersion=9.9\n");
  EXPECT_EQ(ReadNetFrameRequirement(dir.path()), "");
  // A UTF-8 byte order mark and CRLF line ends must not hide the section or the key, and the 5
  // under [Text] must not replace the 4.8 found earlier.
  dir.Write("NetFrameCheck.db",
            "\xEF\xBB\xBF[Settings]\r\nName=x\r\nNetFrameworkVersion=4.8\r\n[Text]\r\nNetFrameworkVersion=5\r\n");
  // Comparing three characters leaves room for a carriage return after the value, which the
  // version comparison accepts too.
  EXPECT_EQ(ReadNetFrameRequirement(dir.path()).substr(0, 3), "4.8");
  EXPECT_TRUE(NeedsNewerNetFrame("4.7.2", "4.8\r"));
  // Absent parts count as zero, so 4.8 and 4.8.0 are equal, and an equal version meets the
  // requirement. The same holds for the empty version against "0" in the last case.
  EXPECT_FALSE(NeedsNewerNetFrame("4.8.0", "4.8"));
  EXPECT_FALSE(NeedsNewerNetFrame("4.8.1", "4.8"));
  EXPECT_TRUE(NeedsNewerNetFrame("", "4.8"));  // nothing installed: 0.0.0.0
  EXPECT_FALSE(NeedsNewerNetFrame("", "0"));
}

namespace {

// service_ belongs to this class and is destroyed before the base destructor runs, so the
// CloseAndJoin() there would come too late. Calling it twice does no harm, as it returns at once
// when no window is left.
class PreInstall : public MainWindowTest {
 protected:
  // The window's threads may still be asking service_: they end before it goes.
  ~PreInstall() override { CloseAndJoin(); }

  // The service answers with a package of kSize bytes, so the space check runs.
  void ServeConfiguration() {
    // Filesize repeats kSize as text, so the two must change together. The package address still
    // points at the fixture's own server.
    service_.Answer("/queryDownloaderV2", 200,
                    "<Downloader><Software_name>Vantor Mark Eraser</Software_name><Software_version>1.0.0.0"
                    "</Software_version><Process_name>MarkEraser.exe</Process_name><Filesize>1000</Filesize>"
                    "<Extra_download_url>" +
                        PackageUrl() + "</Extra_download_url></Downloader>");
    // Replaces the unreachable addresses set by the base constructor, so tests call this before
    // Open().
    process_.ConfigService({service_.Url(), service_.Url(), service_.Url()});
  }
  bool ConfigReadyFromService() {
    // The handshake is shared with the window's threads and is read under its lock. Being ready is
    // not enough, because the embedded configuration can be the source as well.
    std::lock_guard<std::mutex> lock(window_->Session().ConfigLock());
    return window_->Handshake().config.status == CConfigure::kReady &&
           window_->Handshake().config.source == CConfigure::kFromService;
  }
  StandInServer service_;
};

}  // namespace

TEST_F(PreInstall, ProductRunningShowsMessage3AndStaysInSetting) {
  processes_.push_back({4242, "MarkEraser.exe"});
  InstallUIMainWnd& w = Open();
  // The recorded types are checked right after the click, with no wait between, so the box opens
  // and is answered inside Click(). The answerer's timer must therefore be running beforehand.
  BoxAnswerer answerer;
  Click(w, "install_btn");
  EXPECT_EQ(answerer.Types(), std::vector<int>{kMsgAppExist});
  EXPECT_EQ(MainPage(), 0);
  EXPECT_TRUE(Has(TakeActions(), "FlowError:DL024"));
}

TEST_F(PreInstall, DownloadDriveEqualToThePackageFails) {
  ServeConfiguration();
  auto options = Options();
  options.facts.freeSpace = [](const std::string&, platform::FreeSpace& space) {
    space.available = space.total = kSize;
    return true;
  };
  InstallUIMainWnd& w = Open(std::move(options));
  // A click before the service has answered would not be judged against the 1000 bytes it
  // announces.
  ASSERT_TRUE(WaitFor([&] { return ConfigReadyFromService(); }));
  BoxAnswerer answerer;
  Click(w, "install_btn");
  EXPECT_EQ(answerer.Types(), std::vector<int>{kMsgNoEnoughSpace});
  EXPECT_EQ(MainPage(), 0);
  const auto actions = TakeActions();
  EXPECT_TRUE(Has(actions, "FlowError:DL008"));
  // The label names the drive that fell short and its free bytes; a short install drive gives
  // install_ instead.
  EXPECT_TRUE(Has(actions, "NoEnoughSpace:download_1000"));
}

TEST_F(PreInstall, InstallDriveShortEvenOnTheBestDriveFails) {
  ServeConfiguration();
  auto options = Options();
  const std::string work = CSingleUserLog::GetInstance()->Paths().workDir;
  // Only paths below the work folder have ample room, which lets the download check pass and
  // leaves the install check to fail.
  options.facts.freeSpace = [work](const std::string& path, platform::FreeSpace& space) {
    space.available = space.total = path.rfind(work, 0) == 0 ? 100 * kSize : 3 * kSize;
    return true;
  };
  // With a single filesystem, 3000 free is not more than three times 1000, and the default folder
  // is no way out because it lies on the same one.
  options.facts.filesystemOf = [](const std::string&) { return std::string("same"); };
  InstallUIMainWnd& w = Open(std::move(options));
  ASSERT_TRUE(WaitFor([&] { return ConfigReadyFromService(); }));
  BoxAnswerer answerer;
  Click(w, "install_btn");
  EXPECT_EQ(answerer.Types(), std::vector<int>{kMsgNoEnoughSpace});
  const auto actions = TakeActions();
  EXPECT_TRUE(Has(actions, "NoEnoughSpace:install_3000"));
  EXPECT_TRUE(Has(actions, "FlowError:DL008"));
  EXPECT_FALSE(Has(actions, "DownloadEnvReady"));
}

TEST_F(PreInstall, FolderThatCannotBeCreatedGivesDL009AndMessage4) {
  // A regular file stands where a parent folder is needed, so creating a folder below it fails
  // even for root, whom a read-only folder would not stop.
  dir_.Write("plainfile", "x");
  auto options = Options();
  options.programFilesFolder = dir_ / "plainfile";
  InstallUIMainWnd& w = Open(std::move(options));
  BoxAnswerer answerer;
  Click(w, "install_btn");
  EXPECT_EQ(answerer.Types(), std::vector<int>{kMsgPathError});
  EXPECT_EQ(MainPage(), 0);
  EXPECT_TRUE(Has(TakeActions(), "FlowError:DL009"));
}

TEST_F(PreInstall, BrowsedFolderGetsTheBrandFolderAndTheSpaceLabels) {
  auto options = Options();
  // The three browse clicks use up one answer each, and nullopt plays the cancelled dialog. A
  // fourth click would find the vector empty, so add an answer with each new click.
  std::vector<std::optional<std::string>> answers = {"/srv/Tools", "/srv/Vantor Apps", std::nullopt};
  options.chooseFolder = [&](QWidget*, const std::string&) {
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  };
  // The two figures differ so that the checks can tell them apart: the 3.0 comes from total, 3 <<
  // 30 bytes divided by 1 << 30, and not from the single available byte.
  options.facts.freeSpace = [](const std::string&, platform::FreeSpace& space) {
    space.available = 1;
    space.total = 3ull << 30;
    return true;
  };
  InstallUIMainWnd& w = Open(std::move(options));
  Click(w, "install_setting");
  EXPECT_EQ(w.height(), 560);
  Click(w, "browser_btn");
  EXPECT_EQ(ui::GetText(w.FindControl("install_file_path_edit")), "/srv/Tools/Vantor");
  EXPECT_FLOAT_EQ(w.FreeSpaceGB(), 3.0f);
  EXPECT_TRUE(ui::GetText(w.FindControl("space_free")).contains("3.0"));
  // The edit box stops at the brand folder, while the path used for installing adds the product
  // folder.
  EXPECT_EQ(w.GetInstallPath(), "/srv/Tools/Vantor/Vantor Mark Eraser");
  Click(w, "browser_btn");
  EXPECT_EQ(ui::GetText(w.FindControl("install_file_path_edit")), "/srv/Vantor Apps");
  Click(w, "browser_btn");  // cancelled: nothing changes
  EXPECT_EQ(ui::GetText(w.FindControl("install_file_path_edit")), "/srv/Vantor Apps");
}

TEST_F(PreInstall, NetFrameCheckReadsTheInstallFolder) {
  InstallUIMainWnd& w = Open();
  // The same window is asked before and after the file is written, so the file has to be read on
  // each call and not once at opening.
  EXPECT_FALSE(w.WillShowNetFrameCheck(dir_.path()));
  dir_.Write("NetFrameCheck.db", "[Settings]\nNetFrameworkVersion=4.8\n");
  EXPECT_TRUE(w.WillShowNetFrameCheck(dir_.path()));
}

// The typed folder's filesystem is short but the user's default folder has
// room: Enter installs there, and the edit box says so.
TEST_F(PreInstall, InstallDriveShortMovesTheEditBoxToADefaultFolder) {
  ServeConfiguration();
  const std::string big = dir_ / "home", fallback = big + "/u/.local/opt/Vantor";
  auto options = Options();
  const std::string work = CSingleUserLog::GetInstance()->Paths().workDir;
  options.facts.freeSpace = [work, big](const std::string& path, platform::FreeSpace& space) {
    // The typed folder and the work folder both count as "small", so 3000 bytes miss the threefold
    // limit. The fallback lies on "home", where 100000 bytes easily exceed the twofold one.
    space.available = space.total = path.rfind(work, 0) == 0 || path.rfind(big, 0) == 0 ? 100 * kSize : 3 * kSize;
    return true;
  };
  options.facts.filesystemOf = [big](const std::string& path) {
    return std::string(path.rfind(big, 0) == 0 ? "home" : "small");
  };
  // The first two entries are system folders and must be passed over, even though they come first.
  options.facts.defaultInstallFolders = [fallback] { return std::vector<std::string>{"/", "/usr/Vantor", fallback}; };
  InstallUIMainWnd& w = Open(std::move(options));
  w.activateWindow();
  // A Qt widget receives keyboard focus only in an active window, so setFocus() has to wait for
  // this.
  ASSERT_TRUE(WaitFor([&] { return w.isActiveWindow(); }));
  ASSERT_TRUE(WaitFor([&] { return ConfigReadyFromService(); }));
  Click(w, "install_setting");
  QWidget* edit = w.FindControl("install_file_path_edit");
  edit->setFocus();
  // Selects the old path so that the typed one replaces it instead of being inserted.
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, QString::fromStdString(dir_ / "tiny"));
  BoxAnswerer answerer;  // the download's failure notice
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(ui::GetText(edit), QString::fromStdString(fallback));
  EXPECT_EQ(MainPage(), 1) << "the install did not go on";
  EXPECT_FALSE(answerer.Saw(kMsgNoEnoughSpace));
  EXPECT_TRUE(fs::is_directory(fallback + "/Vantor Mark Eraser"));
  // The move happens before a folder is created, so the typed path leaves nothing behind.
  EXPECT_FALSE(fs::exists(dir_ / "tiny"));
  EXPECT_FALSE(Has(TakeActions(), "FlowError:DL008"));
}
