// qm-install: the install flow without a window. It reads the embedded
// configuration, runs the install worker against the configured services and
// prints each step the worker reports.
//   qm-install [--dir INSTALL_DIR] [--lang CODE]
#include <cstdio>
#include <ctime>
#include <string>

#include <curl/curl.h>

#include "Common/StartupRules.h"
#include "EmbeddedConfig.h"
#include "InstallThreadFunc.h"
#include "Logger.h"
#include "SingleUserLog.h"
#include "platform/MemoryZip.h"
#include "platform/Paths.h"
#include "platform/SkinResourceTable.h"

namespace {

// Stands in for the main window: prints each step and shows progress as a
// line; the progress animation ends at once.
class ConsoleWindow : public IInstallObserver {
 public:
  // config is held by reference, so it must outlive the window, and ClickStartApp sees whatever it
  // holds at that moment. main declares shared before window for this reason.
  ConsoleWindow(std::string installDir, const CConfigure& config)
      : installDir_(std::move(installDir)), config_(config) {}
  // The carriage return redraws the same line. Without a newline the text could stay in the
  // buffer, hence the flush.
  void DownloadProgress(std::int64_t done, std::int64_t total) override {
    std::printf("\rdownloaded %lld of %lld bytes", static_cast<long long>(done), static_cast<long long>(total));
    std::fflush(stdout);
  }
  void AdviceUrlChosen(const std::string&) override {}
  void DownloadFailed(int result) override { Step("download failed (" + std::to_string(result) + ")"); }
  void NotInstaller() override { Step("downloaded; the package is no installer"); }
  void VerifyStarted() override { Step("verifying"); }
  void VerifyEnded() override {}
  void SignatureFailed() override { Step("the package failed its signature check"); }
  void SetupStarting() override {}
  void SetupStarted() override { Step("setup program running"); }
  void SetupEnded(bool) override {}
  void SetupTimedOut() override { Step("setup program did not finish in time"); }
  // No bar is animated here, so progress always reads as full and WaitForProgressEnd returns at
  // once instead of holding up the worker.
  int InstallProgressValue() const override { return 100; }
  void WaitForProgressEnd() override {}
  void Installed() override { Step("installed"); }
  void WriteProductLanguage() override {}
  void OpenUrl(const std::string& url) override { std::printf("would open %s\n", url.c_str()); }
  // Nothing is started; the command is printed for the user. It is quoted because the default
  // folder contains spaces.
  void ClickStartApp() override {
    std::printf("product installed in %s (start it with \"%s/%s\")\n", installDir_.c_str(), installDir_.c_str(),
                config_.Process_name.c_str());
  }
  void CloseWindow() override {}
  void ReleaseInstanceLock() override {}

 private:
  // The leading newline leaves the progress line, which ends without one.
  static void Step(const std::string& text) {
    std::printf("\n%s\n", text.c_str());
    std::fflush(stdout);
  }

  std::string installDir_;
  const CConfigure& config_;  // the worker's, ready before this click
};

}  // namespace

int main(int argc, char** argv) {
  std::string dir = platform::HomeDir() + "/.local/opt/Vantor Mark Eraser";
  std::string lang = "en";
  // Arguments are read in pairs, and an unknown name is skipped with its value. A last name
  // without a value is ignored: "--dir /tmp/x --lang" keeps "en".
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--dir") dir = argv[i + 1];
    else if (arg == "--lang") lang = argv[i + 1];
  }
  if (!platform::UseEmbeddedSkinArchive()) return 1;
  std::string xml;
  platform::ReadResourceFile(kEmbeddedConfigName, xml);
  // The request keeps a pointer to items, so it must live until the worker returns.
  const EmbeddedConfigItems items(xml);
  curl_global_init(CURL_GLOBAL_ALL);
  // The log paths derive from the configured download URL, so the configuration is parsed before
  // the logger is set up.
  const StartupValues values = ReadStartupValues(ParseEmbeddedConfigItems(xml));
  const ProcessPaths paths = ProcessPaths::Make(LogStemFromUrl(values.downloadUrl));
  CSingleUserLog::GetInstance()->UsePaths(paths);
  qmlog::ConfigureDefaultLogger(paths.logFilePath, false);
  std::printf("log file: %s\n", paths.logFilePath.c_str());
  InstallHandshake shared;
  // Must precede the request, which copies Downloader_id from the loaded configuration.
  shared.config.loadFromLayout(items, false);
  InstallRequest request;
  request.downloaderId = shared.config.Downloader_id;
  request.needStartFlag = 1;
  request.installPath = dir;
  request.installerLanguageCode = lang;
  request.productUrlLabel = "product_url_english";
  request.items = &items;
  request.userLog = CSingleUserLog::GetInstance();
  ConsoleWindow window(dir, shared.config);
  const int result = InstallThreadFunc(request, shared, window);
  std::printf("install worker result %d\n", result);
  // The wait comes before curl_global_cleanup, which must not run while another thread uses
  // libcurl.
  CSingleUserLog::GetInstance()->WaitThreadForExit();
  curl_global_cleanup();
  // An exit status keeps only eight bits, so 256 would look like success; the full result is
  // printed above.
  return result == 0 ? 0 : 1;
}
