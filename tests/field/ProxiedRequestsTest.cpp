// Every kind of request the program makes, through a real squid with basic
// authentication, as the desktop's proxy (the environment, read through
// libproxy): the length probe, small GETs (configuration queries, banners),
// the log upload over https (CONNECT); exception reports, the services'
// small GETs and the collectors' POSTs over http.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "CLibcurlTool.h"
#include "CurlHttpClient.h"
#include "DownloadTimings.h"
#include "HttpGetText.h"
#include "support/RealServers.h"
#include "support/ScopedEnv.h"
#include "support/ScopedTestProcess.h"
#include "support/StandInServer.h"
#include "support/TempDir.h"
#include "support/TestCa.h"
#include "support/TestHttpServer.h"
#include "support/WaitUntil.h"

namespace {

class ProxiedRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool initialised = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    (void)initialised;
    RealServer::Options options;
    options.proxyUser = "bob";
    options.proxyPassword = "pa55";
    proxy_ = std::make_unique<RealServer>(RealServer::Kind::Squid, dir_ / "proxy", options);
    ASSERT_TRUE(proxy_->Start()) << proxy_->Log();
    const std::string url = "http://bob:pa55@127.0.0.1:" + std::to_string(proxy_->port());
    for (const char* name : {"http_proxy", "https_proxy"}) env_.push_back(std::make_unique<ScopedEnv>(name, url));
    for (const char* name : {"no_proxy", "NO_PROXY", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      env_.push_back(std::make_unique<ScopedEnv>(name));
    }
  }

  TempDir dir_;
  std::unique_ptr<RealServer> proxy_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

TEST_F(ProxiedRequests, HttpsRequestsOfTheInstallerReadTheOriginsReply) {
  TestCa ca(dir_.path(), "proxied");
  std::string cert, key;
  ASSERT_TRUE(ca.IssueServerCert("origin", cert, key));
  TestHttpServer origin(cert, key);
  origin.ServeBytes("/config.json", "{\"Md5\":\"abc\"}");
  origin.ServeBytes("/package.bin", std::string(70000, 'p'));
  origin.AcceptUploads("/v1/productLogUpload");
  ScopedTestProcess process;
  process.CaBundle(ca.CertFile()).LogUploadEndpoint(origin.Url("/v1/productLogUpload"));

  {
    CLibcurlTool tool{DownloadTimings{}};
    std::string headers;
    long status = 0;
    EXPECT_EQ(tool.httpGetHeaders(origin.Url("/package.bin"), headers, status), CURLE_OK);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(headers.find("Connection established"), std::string::npos) << headers;
    std::string body;
    EXPECT_EQ(tool.httpGet(origin.Url("/config.json"), body, false), CURLE_OK);
    EXPECT_EQ(body, "{\"Md5\":\"abc\"}");
  }
  dir_.Write("bundle.zip", "zip bytes");
  EXPECT_EQ(UploadLogFile(dir_ / "bundle.zip", "", "42", "1.0.0.0", ""), 0);
  EXPECT_EQ(origin.Uploads("/v1/productLogUpload").size(), 1u);
  // One tunnel for the probe and the GET (one handle), one for the upload.
  EXPECT_TRUE(WaitUntil([&] { return proxy_->AccessLogCount("200") >= 2; }))
      << TempDir::ReadAbsolute(dir_ / "proxy/access.log");
}

TEST_F(ProxiedRequests, HttpRequestsOfTheReportsReadTheOriginsReply) {
  StandInServer service;
  service.Answer("/api/exception/send", 200, "ok");
  service.Answer("/line", 200, "success,203.0.113.7");
  service.Answer("/g/collect", 204);
  std::string response;
  EXPECT_EQ(CLibcurlTool::HttpPost(service.Url("/api/exception/send"), "a=1", response, ""), CURLE_OK);
  EXPECT_EQ(response, "ok");
  std::string text;
  EXPECT_EQ(HttpGetText(service.Url("/line"), text), 0);
  EXPECT_EQ(text, "success,203.0.113.7");
  CurlHttpClient client;
  EXPECT_EQ(client.Post(service.Url("/g/collect"), "Content-Type:application/json", ""), 0);
  EXPECT_EQ(client.GetResponseCode(), 204);
  EXPECT_TRUE(WaitUntil([&] { return proxy_->AccessLogCount() >= 3; }))
      << TempDir::ReadAbsolute(dir_ / "proxy/access.log");
}

}  // namespace
