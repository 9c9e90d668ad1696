/*
 * Runs the main window by wiring the skin's controls to an install session, which supplies the
 * facts and progress shown. Create builds the window and opens a socket for raise requests;
 * InitWindow looks up the controls, starts the session from the embedded items, then reports the
 * launch and applies the language. User input arrives through Notify, OnClick and OnItemSelect. A
 * close ends in OnClose, which closes the session, reports the stage reached and asks the loop to
 * quit, leaving the wait for threads to WaitForAllThreadExit.
 */
#include "Common/install_ui_mainwnd.h"

#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>

#include "Common/LauncherEntry.h"
#include "Common/MessageBoxWnd.h"
#include "Common/ProcessGlobals.h"
#include "ConfigurationService.h"
#include "DiagnosticBundle.h"
#include "DownloadTimings.h"
#include "FuntionImpl.h"
#include "Language.h"
#include "Logger.h"
#include "SingleUserLog.h"
#include "TestSettings.h"
#include "platform/Paths.h"
#include "platform/WindowProbe.h"
#include "ui/ComboBox.h"
#include "ui/ControlOps.h"
#include "ui/ImageCache.h"

namespace {

constexpr int kPanelOpenHeight = 560;
constexpr int kPanelClosedHeight = 360;
constexpr int kLicencePage = 0;
constexpr int kSettingsPage = 1;
constexpr const char* kFirstRunKey = "SOFTWARE\\Quillmarch\\Downloader2.5.0";

InstallSessionOptions SessionOptionsOf(const MainWindowOptions& options) {
  InstallSessionOptions session;
  session.worker = options.worker;
  session.threadExitLimitMs = options.threadExitLimitMs;
  session.autoRun = IsAutoRun();
  return session;
}

// The window's options name the queue; the program's is the process's own.
CSingleUserLog& QueueOf(const MainWindowOptions& options) {
  return options.userLog != nullptr ? *options.userLog : *CSingleUserLog::GetInstance();
}

}  // namespace

// session_ is built from options_, so options_ has to be declared before it in the class: members
// are initialised in declaration order, whatever the order written here.
InstallUIMainWnd::InstallUIMainWnd(MainWindowOptions options)
    : options_(std::move(options)), session_(*this, SessionOptionsOf(options_), QueueOf(options_)) {}

InstallUIMainWnd::~InstallUIMainWnd() {
  // The queue was given this pointer in InitWindow and has to drop it before the window goes. The
  // threads are then waited for while the window's members still exist.
  UserLog().SetMainWindow(nullptr);
  WaitForAllThreadExit();
}

QString InstallUIMainWnd::GetWindowClassName() const {
  return QString::fromStdString(className_.empty() ? "QM_UI_Frame" : className_);
}

bool InstallUIMainWnd::Create(const std::string& className, const std::string& title, int width, int height) {
  // Stored before the base call because GetWindowClassName builds its answer from it, and the path
  // of the raise socket is derived from that answer.
  className_ = className;
  if (!ui::WindowImplBase::Create(nullptr, QString::fromStdString(title), width, height)) return false;
  ListenForRaiseRequests();
  QMLOG(" Main window created: " << GetWindowClassName().toStdString());
  return true;
}

void InstallUIMainWnd::InitWindow() {
  UserLog().SetMainWindow(this);
  createdAtMs_ = TickCountMs();
  carouselFrameCount_ = CCarousel::CountBuiltInPictures();
  LookUpControls();
  SetDefaultButtons({"install_btn", "start_app"});
  SetEscapeButtons({"closebtn", "install_closebtn"});
  // Focus goes to the main button of the page shown: Setting, Finished, Running.
  SetFocusButtons({"install_btn", "start_app", "install_minbtn"});
  carousel_ = std::make_unique<CCarousel>(this);
  auto banners = std::make_unique<CBannerThread>(this, UserLog());
  banners_ = banners.get();
  session_.AttachBanners(std::move(banners));
  for (QWidget* notice : {failRetry_, failAdvice_, imgWarning_}) ui::SetVisible(notice, false);
  // Facts() draws on these items, so Begin comes before the licence box, the start-up log and the
  // launch events.
  session_.Begin(ReadEmbeddedItems());
  if (licenseCheck_ != nullptr) ui::SetSelected(licenseCheck_, IsAutoRun() || session_.Facts().chooseLicense == 1);
  const std::string programFiles =
      options_.programFilesFolder.empty() ? ProgramFilesFolder() : options_.programFilesFolder;
  defaultInstallPath_ = programFiles + "/" + kBrandFolder;
  ui::SetText(pathEdit_, QString::fromStdString(defaultInstallPath_));
  QMLOG(" CreateEvent successfully ");
  carouselInterval_ = CCarousel::kDefaultIntervalMs;
  // Comes before the launch events because it installs the screen provider, and the first-run
  // event reports the resolution.
  LogStartupFacts();
  SendLaunchEvents();
  // The program's icon: the skin's logo stands in for the executable's icon resource.
  setWindowIcon(QIcon(QPixmap::fromImage(ui::ImageCache::Instance().Get("skin/logo.png"))));
  StartLanguage();
  session_.Events().WindowShown(TickCountMs() - createdAtMs_);
  SetTaskbarProgress(0);
  if (IsAutoRun()) SetTimer(kTimerAutoRunStart, options_.timings.autoRunStartMs);
}

void InstallUIMainWnd::LookUpControls() {
  const auto find = [this](const char* name) { return FindControl(name); };
  closeBtn_ = find("closebtn");
  minBtn_ = find("minbtn");
  mainTab_ = find("main_tablayout");
  pageLayout_ = find("page_layout");
  setLayout_ = find("set_layout");
  pathEdit_ = find("install_file_path_edit");
  progressBar_ = find("install_progress");
  progressLabel_ = find("install_label");
  spaceNeed_ = find("space_need");
  spaceFree_ = find("space_free");
  installSetting_ = find("install_setting");
  licenseLink_ = find("license_link");
  licenseCheck_ = find("license_checkbox");
  agreeImprovement_ = find("agree_improvement_checkbox");
  installBtn_ = find("install_btn");
  licenseEnglish_ = find("license_english");
  licenseJapanese_ = find("license_japanese");
  licenseText_ = find("license_text");
  licenseTextLayout_ = find("license_text_layout");
  languageCombo_ = find("language_combox");
  selectLanguageText_ = find("select_language_text");
  installPathText_ = find("install_path_text");
  browserBtn_ = find("browser_btn");
  imagePlay_ = find("image_play");
  background_ = find("backgroudlayout");
  failRetry_ = find("text_fail_retry");
  failAdvice_ = find("text_fail_advice");
  imgWarning_ = find("img_warning");
  startApp_ = find("start_app");
  startShortcut_ = find("text_startshortcut");
  installMinBtn_ = find("install_minbtn");
  installCloseBtn_ = find("install_closebtn");
  finishLabel_ = find("finish_label");
}

// The invisible labels of the embedded configuration, copied once for the
// session, whose worker threads read them without touching a control.
std::map<std::string, std::string> InstallUIMainWnd::ReadEmbeddedItems() {
  // Labels without an object name are skipped, a name used twice keeps the last text, and the
  // overrides go in last so that they win over the skin.
  std::map<std::string, std::string> items;
  if (QWidget* holder = FindControl("Product_config")) {
    for (QWidget* label : holder->findChildren<QWidget*>()) {
      if (!label->objectName().isEmpty()) items[label->objectName().toStdString()] = ui::GetText(label).toStdString();
    }
  }
  for (const auto& [name, value] : options_.itemOverrides) items[name] = value;
  return items;
}

namespace {

// The primary screen as the window found it at start-up: its size in device
// pixels and its scale. Read here on the window's thread; the telemetry
// threads only read the copy.
void RememberPrimaryScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const double scale = screen->devicePixelRatio();
  // Qt gives the geometry in scaled units, so it is multiplied back and rounded to the nearest
  // pixel: 1536 by 864 at 1.25 gives 1920 by 1080.
  const int width = static_cast<int>(screen->geometry().width() * scale + 0.5);
  const int height = static_cast<int>(screen->geometry().height() * scale + 0.5);
  SetScreenInfoProvider([width, height, scale](int& w, int& h, double& s) {
    w = width, h = height, s = scale;
    return true;
  });
}

}  // namespace

void InstallUIMainWnd::LogStartupFacts() {
  RememberPrimaryScreen();
  const VersionStrings version = GetVersionStrings(platform::ExecutablePath());
  QMLOG(" Downloader info: " << version.productVersion << "(" << version.productName
                             << "), 64Bit: " << (IsSystem64Bit() ? "True" : "False") << ", proc_id=" << getpid());
  int width = 0, height = 0;
  const double scale = GetScreenResolution(width, height);
  QMLOG(" Screen: " << width << "*" << height << ", " << scale);
  GetSystemRegion();
  const EmbeddedFacts& facts = session_.Facts();
  QMLOG(" Request For Product Config -- [Downloader Id]: " << facts.downloaderId << " [Site Id]: " << facts.siteId
                                                           << " [Language Id]: " << facts.languageId);
  GetIEProxyConfig();
}

void InstallUIMainWnd::SendLaunchEvents() {
  session_.Events().ProgramStarted();
  ReportFirstRunOnThisComputer();
  session_.Events().Launched();
}

void InstallUIMainWnd::ReportFirstRunOnThisComputer() {
  // The stored value marks the computer as counted. It is written after the event is handed over,
  // so if it cannot be stored the event goes out again at the next start.
  if (!RegGetString(kFirstRunKey, "GA_PC").empty()) return;
  float version = 0;
  const std::string os = GetOSName(version) + (IsSystem64Bit() ? " 64bit" : " 32bit");
  int width = 0, height = 0;
  GetScreenResolution(width, height);
  session_.Events().FirstRunOnComputer(os, GetUILanguageName(), std::to_string(width) + "*" + std::to_string(height));
  RegSetString(kFirstRunKey, "GA_PC", "1");
}

// Takes the system's language if the combo box shows it, else item 0, else the first visible item.
// With 3 as the system's language and items 0 and 3 hidden, the loop settles on 1 if that is
// shown. Item numbers double as language numbers, so the result becomes currentLanguage_; without
// a combo box it is 0.
void InstallUIMainWnd::StartLanguage() {
  currentLanguage_ = GetLanguageByLocalSystem();
  auto* combo = qobject_cast<ui::ComboBox*>(languageCombo_);
  int item = 0;
  if (combo != nullptr) {
    if (combo->IsItemVisible(currentLanguage_)) {
      item = currentLanguage_;
    } else if (!combo->IsItemVisible(0)) {
      for (int i = 0; i < combo->count(); ++i) {
        if (combo->IsItemVisible(i)) {
          item = i;
          break;
        }
      }
    }
    combo->SelectItem(item);
  }
  currentLanguage_ = item;
  ApplyLanguage();
  ResizeClient(width(), kPanelClosedHeight);
}

void InstallUIMainWnd::ApplyLanguage() {
  std::string productSize;
  session_.ItemText("ProductSize", productSize);
  formats_ = ApplyLanguageTexts(this, currentLanguage_, session_.Facts().siteId, freeSpaceGB_,
                                QString::fromStdString(productSize));
  ShowStatusText();
  NameControlsForScreenReaders();
}

void InstallUIMainWnd::ListenForRaiseRequests() {
  if (!raiseListener_.Listen(platform::WindowSocketPath(GetWindowClassName().toStdString()))) return;
  raiseNotifier_ = std::make_unique<QSocketNotifier>(raiseListener_.Fd(), QSocketNotifier::Read);
  connect(raiseNotifier_.get(), &QSocketNotifier::activated, this, [this] {
    // One activation can stand for several waiting requests, so the window is brought up once for
    // each one counted.
    for (int asked = raiseListener_.AcceptPending(); asked > 0; --asked) {
      QMLOG(" Another instance asked for the window");
      showNormal();
      raise();
      activateWindow();
    }
  });
}

void InstallUIMainWnd::Notify(const ui::TNotifyUI& msg) {
  if (msg.sType == "link") {
    if (msg.pSender == licenseLink_) TogglePanel(kLicencePage);
    else if (msg.pSender == failAdvice_) OpenAdviceLink();
  }
  ui::WindowImplBase::Notify(msg);
}

// The panel below the header is open at 560 pixels and closed at 360; a
// second click on the control that opened a page closes it.
void InstallUIMainWnd::TogglePanel(int page) {
  const bool open = height() == kPanelOpenHeight;
  // The page matters as well as the height: with the settings page open, a click on the licence
  // link switches pages and stays at 560, and a second click shrinks to 360. While closed, the
  // page still selected can be opened again.
  if (open && ui::GetCurSel(setLayout_) == page) {
    ResizeClient(width(), kPanelClosedHeight);
    return;
  }
  ui::SelectItem(setLayout_, page);
  ResizeClient(width(), kPanelOpenHeight);
}

void InstallUIMainWnd::OnClick(const ui::TNotifyUI& msg) {
  QWidget* sender = msg.pSender;
  // A control the skin lacks may have a null pointer here, so a null sender would match it and,
  // with no "closebtn", ask to close.
  if (sender == nullptr) return;
  if (sender == closeBtn_ || sender == installCloseBtn_) CloseRequest();
  else if (sender == minBtn_ || sender == installMinBtn_) Minimize();
  else if (sender == installBtn_) OnInstallClick();
  else if (sender == browserBtn_) BrowseInstallFolder();
  else if (sender == licenseCheck_) ui::SetEnabled(installBtn_, true);
  else if (sender == startApp_) OnStartAppClick();
  else if (sender == installSetting_) TogglePanel(kSettingsPage);
}

void InstallUIMainWnd::OnItemSelect(const ui::TNotifyUI& msg) {
  if (msg.pSender != languageCombo_) return;
  currentLanguage_ = ui::GetCurSel(languageCombo_);
  QMLOG(" ChangeLanguageTo: " << LanguageFileName(currentLanguage_));
  ApplyLanguage();
}

// A carousel dot slides to its picture and restarts the slide timer.
void InstallUIMainWnd::OnSelectChanged(const ui::TNotifyUI& msg) {
  if (carousel_) carousel_->OnSelectChanged(msg);
}

void InstallUIMainWnd::CloseRequest() {
  if (closeMsgType_ == kMsgPlain) {
    hide();
    Close();
    return;
  }
  // A result of 1, the yes button, closes; 2 and 0 leave the window open. For kMsgCancelInstall
  // the box has already hidden this window by then, while the branch above hides it itself because
  // no box is shown.
  if (ShowMessageBox(closeMsgType_) == 1) Close();
}

void InstallUIMainWnd::CloseLabelAndStage(std::string& label, std::string& stage) const {
  const int main = ui::GetCurSel(mainTab_), page = ui::GetCurSel(pageLayout_);
  const int progress = session_.ShownProgress();
  if (main == 0 && page == 0) {
    label = "close01", stage = "BeforeDownload";
  } else if (main == 1) {
    // The bar's value tells the phase: 84 is still downloading, 85 to 90 is the MD5 check and 91
    // upwards is installing. The comma keeps both assignments inside one unbraced branch.
    if (progress <= 84) label = "close02", stage = "Downloading";
    else if (progress <= 90) label = "close04", stage = "Md5Check";
    else label = "close03", stage = "Installing";
  } else if (main == 0 && page == 1) {
    // A shown failure notice outranks a launch attempt. For a page not covered here both texts
    // keep what the caller passed in, which is empty in OnClose.
    if (FailureNoticeShown()) label = "close05", stage = "Installing";
    else if (session_.LaunchAttempted()) label = "close07", stage = "Starting";
    else label = "close06", stage = "Installing";
  }
}

void InstallUIMainWnd::OnClose() {
  // The flag is set before any work, so a second close while this one runs returns at once and the
  // close is reported a single time.
  if (closing_) return;
  closing_ = true;
  session_.Close();
  std::string label, stage;
  CloseLabelAndStage(label, stage);
  StartCloseBundleUpload(UserLog().Paths().logFilePath, label);  // only when the service asked for it (policy 2)
  // The close events still go out, but no collector may hold the exit.
  UserLog().BeginExit();
  session_.Events().Closed(label, stage);
  // Quitting only asks the message loop to end; until it does, a timer left running could still
  // fire into the closed session.
  for (int id : {kTimerVerifyCreep, kTimerInstallCreep, kTimerFirstProgress, kTimerLastProgress, kTimerCarousel,
                 kTimerAutoRunStart, kTimerAutoRunRetry}) {
    KillTimer(id);
  }
  if (options_.quit) options_.quit();
  else QCoreApplication::quit();
}

// Waits for the session's threads first, then destroys the launcher entry, whose destructor gives
// its connection thread at most 500 ms. A repeated call finds launcher_ already empty.
void InstallUIMainWnd::WaitForAllThreadExit() {
  QMLOG("InstallUIMainWnd WaitForAllThreadExit");
  session_.WaitForThreads();
  // Its connection thread ends with it (a bus that never answered is left behind).
  launcher_.reset();
}

// The leading :: picks the free function; without it the member would call itself without end.
int InstallUIMainWnd::GetIEProxyConfig() { return ::GetIEProxyConfig(); }

// May be called more than once: the free function exchanges the lock pointer for null, so later
// calls find nothing to release.
void InstallUIMainWnd::ReleaseInstanceLock() { ::ReleaseInstanceLock(); }
