// One whole unattended install through the real squid and nginx: the
// configured package over https (CONNECT through an authenticating proxy),
// verified against the publisher's signature, run silently.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "FuntionImpl.h"
#include "InstallThreadFunc.h"
#include "SingleUserLog.h"
#include "support/RecordingQueue.h"
#include "support/RealServers.h"
#include "support/RecordingInstallWindow.h"
#include "support/ScopedEnv.h"
#include "support/ScopedTestProcess.h"
#include "support/TempDir.h"
#include "support/TestCa.h"

namespace fs = std::filesystem;

TEST(FieldInstall, AutoRunInstallsThroughAnAuthenticatingProxyFromNginxOverHttps) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
  (void)initialised;
  TempDir dir;
  ScopedEnv state("XDG_STATE_HOME", dir / "state");
  ScopedEnv cache("XDG_CACHE_HOME", dir / "cache");
  TestCa ca(dir.path(), "field");
  RealServer::Options web;
  web.docRoot = dir / "www";
  ASSERT_TRUE(ca.IssueServerCert("origin", web.certFile, web.keyFile));
  chmod(web.keyFile.c_str(), 0644);
  const std::string package = TempDir::ReadAbsolute(std::string(QM_DEMO_PACKAGES_DIR) + "/markeraser_setup.exe");
  ASSERT_FALSE(package.empty());
  dir.Write("www/downloads/markeraser_setup.exe", package);
  RealServer nginx(RealServer::Kind::Nginx, dir / "nginx", web);
  ASSERT_TRUE(nginx.Start()) << nginx.Log();
  RealServer::Options auth;
  auth.proxyUser = "carol";
  auth.proxyPassword = "w0rd";
  RealServer squid(RealServer::Kind::Squid, dir / "squid", auth);
  ASSERT_TRUE(squid.Start()) << squid.Log();
  const std::string proxy = "http://carol:w0rd@127.0.0.1:" + std::to_string(squid.port());
  ScopedEnv https("https_proxy", proxy);
  ScopedEnv http("http_proxy", proxy);
  ScopedEnv noProxy("no_proxy");
  ScopedEnv noProxyUpper("NO_PROXY");

  ScopedTestProcess process;
  process.RegistryRoot(dir / "registry").CaBundle(ca.CertFile());
  auto log = OwnRecorder("markeraser_setup");
  const std::string url = nginx.Url() + "/downloads/markeraser_setup.exe";
  const auto window = RecordingInstallWindow::ServedProduct(url, GetMd5Hex(package));
  window->config.InstallTimeout = 600;
  window->installPath = dir / "install";
  window->userLog = log.get();
  InstallWorkerOptions options;
  options.timings.networkAlive = [] { return true; };
  options.setupWaitUnit = std::chrono::milliseconds(100);
  options.autoRunExitPauseMs = 0;

  EXPECT_EQ(window->Run(options), 0);
  EXPECT_EQ(window->MessageIds(), (std::vector<int>{kMsgVerifyStart, kMsgInstallStarted, kMsgInstalled}));
  EXPECT_TRUE(fs::exists(dir / "install/MarkEraser.exe"));
  EXPECT_GE(nginx.AccessLogCount("206") + nginx.AccessLogCount("200"), 1);
}
