/*
 * Plays the window's part for the install worker and keeps what it is told for the test to check.
 * Run builds the request from the public fields and calls the worker directly, and the worker
 * calls back through the observer methods. The mutex guards the messages, the advice address and
 * the opened addresses; switches such as closeAtMessage are plain fields, to be set before Run.
 */
#include "support/RecordingInstallWindow.h"

#include "SingleUserLog.h"

RecordingInstallWindow::RecordingInstallWindow(const std::string& embeddedXml)
    : config(shared.config), items_(embeddedXml) {
  config = CConfigure{127, 1033, 61};
}

std::unique_ptr<RecordingInstallWindow> RecordingInstallWindow::ServedProduct(const std::string& url,
                                                                              const std::string& md5) {
  // The same address goes into the embedded items and the service configuration, so both sources
  // name one package.
  auto window = std::make_unique<RecordingInstallWindow>(
      "<VerticalLayout><VerticalLayout name=\"Product_config\">"
      "<Label name=\"Extra_download_url\" text=\"" +
      url +
      "\"/>"
      "<Label name=\"Software_version\" text=\"1.0.0.0\"/>"
      "<Label name=\"product_url_english\" text=\"\"/>"
      "</VerticalLayout></VerticalLayout>");
  CConfigure& c = window->config;
  c.status = CConfigure::kReady;
  c.source = CConfigure::kFromService;
  c.Software_name = "Vantor Mark Eraser";
  c.Software_version = "1.0.0.0";
  c.Extra_download_url = url;
  c.candidateUrls = {url};
  c.Md5 = md5;
  return window;
}

int RecordingInstallWindow::Run(const InstallWorkerOptions& options) {
  InstallRequest request;
  request.downloaderId = config.Downloader_id;
  request.needStartFlag = needStart;
  request.installPath = installPath;
  request.installerLanguageCode = "en";
  request.productUrlLabel = "product_url_english";
  request.items = &items_;
  request.userLog = userLog != nullptr ? userLog : CSingleUserLog::GetInstance();
  return InstallThreadFunc(request, shared, *this, options);
}

void RecordingInstallWindow::Record(int id, std::intptr_t value) {
  // Closes before recording, so the step that triggered the close still appears in Messages(). An
  // id of 0 turns this off.
  if (closeAtMessage != 0 && id == closeAtMessage) shared.Close();
  std::lock_guard<std::mutex> lock(mutex_);
  messages_.emplace_back(id, value);
}

void RecordingInstallWindow::VerifyStarted() {
  // Goes from -1 to 0 here and to 1 in VerifyEnded, so a test can tell whether verification never
  // began, is running or has ended.
  stopProgressCreep = 0;
  Record(kMsgVerifyStart);
}

void RecordingInstallWindow::AdviceUrlChosen(const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  adviceUrl_ = url;
}

std::string RecordingInstallWindow::AdviceUrl() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return adviceUrl_;
}

void RecordingInstallWindow::DownloadProgress(std::int64_t done, std::int64_t total) {
  (void)total;
  // A report of zero bytes does not close the window, so the stop falls after data has arrived.
  if (closeOnProgress && done > 0) shared.Close();
}

void RecordingInstallWindow::OpenUrl(const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  openedUrls.push_back(url);
}

std::vector<std::pair<int, std::intptr_t>> RecordingInstallWindow::Messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy made under the lock, so the caller can walk it while more steps are recorded.
  return messages_;
}

std::vector<int> RecordingInstallWindow::MessageIds() const {
  std::vector<int> ids;
  // Takes no lock itself: Messages() does, and locking a std::mutex twice on one thread is
  // undefined.
  for (const auto& [id, wParam] : Messages()) ids.push_back(id);
  return ids;
}
