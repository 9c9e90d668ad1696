// The download engine against real server and proxy programs from Debian,
// as a user's network has them: nginx over TLS with HTTP/2 and over IPv6,
// Apache httpd with a per-connection rate limit, lighttpd with and without
// validators, squid for http and https (CONNECT), with and without basic
// authentication. One table: each row a server, a route and a story.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "DownLoadImpl.h"
#include "FuntionImpl.h"
#include "support/RealServers.h"
#include "support/Subprocess.h"
#include "support/TaskInfoRecords.h"
#include "support/TempDir.h"
#include "support/TestCa.h"
#include "support/TestHttpServer.h"
#include "support/WaitUntil.h"

namespace fs = std::filesystem;

namespace {

enum class Route { Direct, Proxy, ProxyWithPassword, ProxyWrongPassword };
enum class Story { Whole, KilledAndResumed, NewVersionBetweenRuns };

struct FieldCase {
  const char* name;
  RealServer::Kind origin;
  bool tls;  // nginx: TLS with HTTP/2
  bool ipv6;
  Route route;
  Story story;
  int rateLimitKiB = 0;       // nginx and Apache, per connection
  bool noValidators = false;  // lighttpd
};

constexpr std::int64_t kLength = 18 * 1048576 + 4321;
constexpr const char* kUser = "alice";
constexpr const char* kPassword = "s3cret";

std::string ReadWhole(const std::string& path) {
  return fs::exists(path) ? TempDir::ReadAbsolute(path) : std::string();
}

// Publishes content as the served file: a new file (new inode) with a later
// modification time, as a release upload does, so validators change.
void Publish(const std::string& path, const std::string& content, int secondsAhead) {
  const std::string staging = path + ".new";
  std::ofstream(staging, std::ios::binary) << content;
  chmod(staging.c_str(), 0644);
  timespec times[2] = {{time(nullptr) + secondsAhead, 0}, {time(nullptr) + secondsAhead, 0}};
  utimensat(AT_FDCWD, staging.c_str(), times, 0);
  fs::rename(staging, path);
}

std::string NewVersionOf(std::string content) {
  for (std::size_t i = 0; i < content.size(); i += 4096) content[i] = static_cast<char>(content[i] ^ 0x5a);
  return content;
}

class FieldTest : public ::testing::TestWithParam<FieldCase> {
 protected:
  void SetUp() override {
    docRoot_ = dir_ / "www";
    fs::create_directories(docRoot_);
    content_ = GeneratedBytes(0, static_cast<std::size_t>(kLength));
    Publish(docRoot_ + "/setup.exe", content_, 0);
  }

  // The origin of the case, started; its URL of the package.
  std::string StartOrigin(const FieldCase& c) {
    RealServer::Options options;
    options.docRoot = docRoot_;
    options.ipv6 = c.ipv6;
    options.rateLimitKiB = c.rateLimitKiB;
    options.noValidators = c.noValidators;
    if (c.tls) {
      EXPECT_TRUE(ca_.IssueServerCert("server", options.certFile, options.keyFile));
      chmod(options.keyFile.c_str(), 0644);
    }
    origin_ = std::make_unique<RealServer>(c.origin, dir_ / "origin", options);
    EXPECT_TRUE(origin_->Start()) << origin_->Log();
    return origin_->Url() + "/setup.exe";
  }

  // The proxy of the case, started; the environment that points at it.
  std::vector<std::string> StartRoute(const FieldCase& c) {
    std::vector<std::string> env = {"no_proxy=", "NO_PROXY=", "http_proxy=", "https_proxy=", "HTTPS_PROXY=",
                                    "HTTP_PROXY=", "all_proxy=", "ALL_PROXY="};
    if (c.route == Route::Direct) return env;
    RealServer::Options options;
    if (c.route != Route::Proxy) {
      options.proxyUser = kUser;
      options.proxyPassword = kPassword;
    }
    proxy_ = std::make_unique<RealServer>(RealServer::Kind::Squid, dir_ / "proxy", options);
    EXPECT_TRUE(proxy_->Start()) << proxy_->Log();
    std::string credentials;
    if (c.route == Route::ProxyWithPassword) credentials = std::string(kUser) + ":" + kPassword + "@";
    if (c.route == Route::ProxyWrongPassword) credentials = std::string(kUser) + ":wrong@";
    const std::string proxy = "http://" + credentials + "127.0.0.1:" + std::to_string(proxy_->port());
    env.push_back("http_proxy=" + proxy);
    env.push_back("https_proxy=" + proxy);
    return env;
  }

  Subprocess Fetch(const std::string& url, const std::vector<std::string>& env, int rounds, const std::string& out) {
    return Subprocess::Start({QM_FETCH_EXE, url, package_, "--rounds", std::to_string(rounds), "--cacert",
                              ca_.CertFile(), "--offline-ok", "--log", dir_ / (out + ".log")},
                             env, dir_ / (out + ".out"));
  }

  std::string Output(const std::string& out) const {
    return ReadWhole(dir_ / (out + ".out")) + ReadWhole(dir_ / (out + ".log"));
  }

  TempDir dir_;
  TestCa ca_{dir_.path(), "field"};
  std::string docRoot_;
  std::string content_;
  std::string package_ = dir_ / "setup.exe";
  std::unique_ptr<RealServer> origin_;
  std::unique_ptr<RealServer> proxy_;
};

TEST_P(FieldTest, DownloadsThroughRealServersAndProxies) {
  const FieldCase& c = GetParam();
  const auto started = std::chrono::steady_clock::now();
  const std::string url = StartOrigin(c);
  const std::vector<std::string> env = StartRoute(c);
  ASSERT_FALSE(HasFailure());
  std::string expected = content_;

  if (c.route == Route::ProxyWrongPassword) {
    Subprocess fetch = Fetch(url, env, 3, "refused");
    EXPECT_NE(fetch.Wait(240000), 0) << Output("refused");
    // One refusal a round, not one a probe: a 407 ends the round's probing.
    EXPECT_GE(proxy_->AccessLogCount("407"), 1);
    EXPECT_LE(proxy_->AccessLogCount("407"), 3) << ReadWhole(dir_ / "proxy/access.log");
    EXPECT_NE(Output("refused").find("proxy authentication failed"), std::string::npos) << Output("refused");
    EXPECT_EQ(Output("refused").find(kPassword), std::string::npos);
    EXPECT_EQ(Output("refused").find(":wrong@"), std::string::npos);
    std::cout << c.name << ": " << proxy_->AccessLogCount("407") << " refusals (407) in 3 rounds\n";
    return;
  }

  if (c.story != Story::Whole) {
    Subprocess first = Fetch(url, env, 1, "first");
    ASSERT_GT(first.pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return TaskInfoRecordsBytes(package_ + ".xml"); })) << Output("first");
    first.Kill(SIGKILL);
    EXPECT_EQ(first.Wait(60000), 128 + SIGKILL);
    if (c.story == Story::NewVersionBetweenRuns) {
      expected = NewVersionOf(content_);
      Publish(docRoot_ + "/setup.exe", expected, 10);
    }
  }
  Subprocess fetch = Fetch(url, env, 4, "last");
  EXPECT_EQ(fetch.Wait(240000), 0) << Output("last") << (origin_ ? origin_->Log() : "");
  EXPECT_EQ(CDownLoadImpl::FileMd5(package_), GetMd5Hex(expected)) << Output("last");
  if (proxy_) {
    EXPECT_GT(proxy_->AccessLogCount(), 0) << "the proxy carried nothing";
  }

  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  std::cout << c.name << ": " << ms << " ms, " << origin_->AccessLogCount() << " requests at the origin"
            << (proxy_ ? ", " + std::to_string(proxy_->AccessLogCount()) + " at the proxy" : std::string()) << "\n";
}

using K = RealServer::Kind;
const FieldCase kCases[] = {
    {"nginx_tls_http2", K::Nginx, true, false, Route::Direct, Story::Whole},
    {"nginx_ipv6", K::Nginx, false, true, Route::Direct, Story::Whole},
    {"nginx_tls_killed_and_resumed", K::Nginx, true, false, Route::Direct, Story::KilledAndResumed, 1024},
    {"apache_ratelimit_killed_and_resumed", K::Apache, false, false, Route::Direct, Story::KilledAndResumed, 1024},
    {"apache_new_version_between_runs", K::Apache, false, false, Route::Direct, Story::NewVersionBetweenRuns, 1024},
    {"lighttpd", K::Lighttpd, false, false, Route::Direct, Story::Whole},
    {"lighttpd_without_validators", K::Lighttpd, false, false, Route::Direct, Story::Whole, 0, true},
    {"squid_http", K::Lighttpd, false, false, Route::Proxy, Story::Whole},
    {"squid_https_connect", K::Nginx, true, false, Route::Proxy, Story::Whole},
    {"squid_https_killed_and_resumed", K::Nginx, true, false, Route::Proxy, Story::KilledAndResumed, 1024},
    {"squid_password_http", K::Lighttpd, false, false, Route::ProxyWithPassword, Story::Whole},
    {"squid_password_https", K::Nginx, true, false, Route::ProxyWithPassword, Story::Whole},
    {"squid_wrong_password_http", K::Lighttpd, false, false, Route::ProxyWrongPassword, Story::Whole},
    {"squid_wrong_password_https", K::Nginx, true, false, Route::ProxyWrongPassword, Story::Whole},
};

INSTANTIATE_TEST_SUITE_P(Field, FieldTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FieldCase>& row) { return row.param.name; });

}  // namespace
