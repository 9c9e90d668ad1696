// The other operations of the transfer layer, and TLS verification.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#include "CLibcurlTool.h"
#include "DownLoadImpl.h"
#include "EngineFixture.h"
#include "support/ScopedTestProcess.h"
#include "support/TestCa.h"
#include "support/TestHttpServer.h"

namespace {

// "NoName_" + 17 digits + extension.
bool IsGeneratedName(const std::string& name, const std::string& extension) {
  // The length is compared first, so the loop and substr below stay inside the string. With ".zip"
  // the name has 7 + 17 + 4 = 28 characters, the digits at positions 7 to 23.
  if (name.size() != 7 + 17 + extension.size() || name.rfind("NoName_", 0) != 0) return false;
  for (std::size_t i = 7; i < 24; ++i) {
    // isdigit is undefined for negative values, which a plain char can hold, hence the cast.
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return name.substr(24) == extension;
}

class TransferOperationsTest : public EngineTest {
 protected:
  // Lives as long as the fixture, so an endpoint or CA bundle set in a test body holds for the
  // rest of that test.
  ScopedTestProcess process_;
};

TEST_F(TransferOperationsTest, HeaderProbeReturnsEveryHopAndTheFinalStatus) {
  TestHttpServer server;
  const std::string path = UniquePath("a");
  server.ServeBytes(path + "3", "final");
  server.Redirect(path + "2", server.Url(path + "3"));
  server.Redirect(path + "1", server.Url(path + "2"));
  CLibcurlTool tool;
  // One byte larger than the buffer size and zeroed, so the text is terminated even if the call
  // fills the whole buffer.
  char header[CLibcurlTool::kHeaderBufferSize + 1] = {};
  long status = 0;
  EXPECT_EQ(tool.httpGet(server.Url(path + "1"), header, status), CURLE_OK);
  EXPECT_EQ(status, 200);
  const std::string text(header);
  int blocks = 0;
  // Each response starts with its own status line, so two redirects and the final 200 give three
  // matches.
  for (std::size_t at = text.find("HTTP/1.1 "); at != std::string::npos; at = text.find("HTTP/1.1 ", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 3) << text;
}

TEST_F(TransferOperationsTest, HeaderProbeCopiesAtMostTwoThousandBytes) {
  TestHttpServer server;
  const std::string path = UniquePath("big-headers");
  ServeOptions options;
  options.extraHeaders = {{"X-Padding", std::string(3000, 'p')}};
  server.ServeBytes(path, "x", options);
  CLibcurlTool tool;
  // The 16 extra bytes stand guard behind the buffer. The padding header alone is longer than the
  // buffer, so the copy has to be cut: the last byte inside must change and the first one after it
  // must not.
  char header[CLibcurlTool::kHeaderBufferSize + 16];
  std::fill(std::begin(header), std::end(header), '#');
  long status = 0;
  // Cutting the copied text is not an error; the call still reports success.
  EXPECT_EQ(tool.httpGet(server.Url(path), header, status), CURLE_OK);
  EXPECT_EQ(header[CLibcurlTool::kHeaderBufferSize], '#');
  EXPECT_NE(header[CLibcurlTool::kHeaderBufferSize - 1], '#');
}

TEST_F(TransferOperationsTest, SmallGetAndPostReturnTheBody) {
  TestHttpServer server;
  const std::string path = UniquePath("body");
  server.ServeBytes(path, "<Downloader/>");
  CLibcurlTool tool;
  std::string body;
  EXPECT_EQ(tool.httpGet(server.Url(path), body, false), CURLE_OK);
  EXPECT_EQ(body, "<Downloader/>");

  const std::string post = UniquePath("post");
  server.AcceptUploads(post);
  std::string response;
  EXPECT_EQ(CLibcurlTool::HttpPost(server.Url(post), "pid=7&type=2", response, ""), CURLE_OK);
  EXPECT_EQ(response, "uploaded");
  // Stops the test here if nothing arrived, since the next line indexes the first upload.
  ASSERT_EQ(server.Uploads(post).size(), 1u);
  EXPECT_EQ(server.Uploads(post)[0].at("content-type"), "application/x-www-form-urlencoded");
}

TEST_F(TransferOperationsTest, UploadNamesAnUnnamedFileAndRefusesShortPaths) {
  TempDir certs;
  TestCa ca(certs.path(), "upload");
  std::string cert, key;
  ASSERT_TRUE(ca.IssueServerCert("server", cert, key));
  TestHttpServer server(cert, key);
  // The certificate comes from a CA made for this test, so the bundle has to be set before the
  // upload or the TLS handshake would fail.
  process_.CaBundle(ca.CertFile());
  const std::string path = "/v1/productLogUpload";
  server.AcceptUploads(path);
  process_.LogUploadEndpoint(server.Url(path));
  dir_.Write("bundle.zip", "zip bytes");
  EXPECT_EQ(UploadLogFile(dir_ / "bundle.zip", "", "42", "1.0.0.0", ""), 0);
  // The four-character path is refused with -1 before anything is sent, which is why exactly one
  // upload is counted below.
  EXPECT_EQ(UploadLogFile("a.gz", "", "42", "1.0.0.0", "x"), -1);
  const auto uploads = server.Uploads(path);
  ASSERT_EQ(uploads.size(), 1u);
  // The generated name keeps the extension of the source path. A path without one gets ".tmp", as
  // the last check shows.
  EXPECT_TRUE(IsGeneratedName(uploads[0].at("filename"), ".zip")) << uploads[0].at("filename");
  EXPECT_EQ(uploads[0].at("file"), "zip bytes");
  EXPECT_EQ(uploads[0].at("product_id"), "42");
  EXPECT_EQ(uploads[0].count("catalogue"), 0u);
  EXPECT_TRUE(IsGeneratedName(MakeUploadFileName("/tmp/noext"), ".tmp"));
}

// Three codes have a text of their own. Others fall through to the general message with the
// number, here 47. The return value is 1 in each case, so the log alone tells them apart.
TEST_F(TransferOperationsTest, FigureErrorMessages) {
  const std::pair<CURLcode, const char*> cases[] = {
      {CURLE_OPERATION_TIMEDOUT, " Curl Time out"},
      {CURLE_COULDNT_CONNECT, " Curl Connect Server Error"},
      {CURLE_WRITE_ERROR, " 接收数据错误"},
      {CURLE_TOO_MANY_REDIRECTS, " Curl Else Error: 47"},
  };
  for (const auto& [code, message] : cases) {
    EXPECT_EQ(CLibcurlTool::figureError(code), 1);
    EXPECT_NE(log_.Text().find(message), std::string::npos) << message;
  }
}

TEST_F(TransferOperationsTest, HttpsVerifiesThePeerAgainstTheConfiguredCa) {
  TempDir certs;
  TestCa trusted(certs.path(), "trusted");
  TestCa stranger(certs.path(), "stranger");
  std::string goodCert, goodKey, badCert, badKey;
  ASSERT_TRUE(trusted.IssueServerCert("good", goodCert, goodKey));
  ASSERT_TRUE(stranger.IssueServerCert("bad", badCert, badKey));
  TestHttpServer good(goodCert, goodKey);
  TestHttpServer bad(badCert, badKey);
  const std::string path = UniquePath("setup.exe");
  // Nine bytes over 5 MiB, so the length is no round multiple and a lost tail would change the
  // digest.
  const std::int64_t length = 5 * 1048576 + 9;
  good.ServeGenerated(path, length);
  bad.ServeGenerated(path, length);

  DownloadTimings timings = FastTimings();
  // Created before the bundle is set and still succeeds at the end, so the CA setting has to be
  // read when a transfer runs, not when the engine is built.
  CDownLoadImpl engine(timings);
  std::string report;
  // The system store knows neither test CA.
  EXPECT_EQ(engine.SuperDownloadFile(good.Url(path), dir_ / "a.exe", report, true), GetLengthFailed);
  // From here one CA is trusted. The server of the other CA must still fail, which shows that the
  // peer is checked against this bundle and that setting one does not switch checking off.
  process_.CaBundle(trusted.CertFile());
  EXPECT_EQ(engine.SuperDownloadFile(bad.Url(path), dir_ / "b.exe", report, true), GetLengthFailed);
  // Neither a GET nor a HEAD was counted, so the connection ended in the handshake, before any
  // request was sent.
  EXPECT_EQ(bad.GetCount(path) + bad.HeadCount(path), 0);
  EXPECT_EQ(engine.SuperDownloadFile(good.Url(path), dir_ / "c.exe", report, true), Completed);
  EXPECT_EQ(CDownLoadImpl::FileMd5(dir_ / "c.exe"), GeneratedMd5(length));
}

TEST_F(TransferOperationsTest, CheckMd5ComparesExactlyAndWritesTheMarker) {
  dir_.Write("pkg.exe", "abc");
  // The well-known MD5 of "abc". Either the expected or the extra digest may match, and the
  // comparison is case-sensitive, so the upper-case form fails.
  const std::string digest = "900150983cd24fb0d6963f7d28e17f72";
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    std::string expected, extra;
    bool match;
  } cases[] = {{digest, "", true}, {"0", digest, true}, {upper, "", false}, {"", "", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(CDownLoadImpl::checkMD5(dir_ / "pkg.exe", c.expected, c.extra, "marker"), c.match) << c.expected;
  }
  // Read after a row that did not match: the marker holds the digest computed from the file, not
  // the one that was expected.
  EXPECT_EQ(dir_.Read("pkg.exe.db"), "marker###" + digest);
}

// A file that cannot be opened or read has no digest: the check fails even
// against the digest of no data, and leaves no marker (an old one goes).
TEST_F(TransferOperationsTest, CheckMd5OfAnUnreadableFileFails) {
  // The MD5 of zero bytes, which a reader that ignores errors would compute for both names below.
  const std::string ofNothing = "d41d8cd98f00b204e9800998ecf8427e";
  // On Linux a directory can be opened for reading but not read, so this covers the read failure
  // and the missing name covers the open failure.
  std::filesystem::create_directory(dir_ / "folder.exe");
  for (const char* name : {"missing.exe", "folder.exe"}) {
    dir_.Write(std::string(name) + ".db", "marker###" + ofNothing);
    EXPECT_EQ(CDownLoadImpl::FileMd5(dir_ / name), "") << name;
    EXPECT_FALSE(CDownLoadImpl::checkMD5(dir_ / name, ofNothing, ofNothing, "marker")) << name;
    EXPECT_FALSE(std::filesystem::exists(dir_ / (std::string(name) + ".db"))) << name;
  }
  // A file that is really empty does have a digest, so an empty result means failure and not "no
  // data".
  dir_.Write("empty.exe", "");
  EXPECT_EQ(CDownLoadImpl::FileMd5(dir_ / "empty.exe"), ofNothing);
}

// A marker that cannot be written is an error of its own: logged, no marker
// left; the check itself still tells whether the digest matched.
TEST_F(TransferOperationsTest, Md5MarkerWriteFailureIsReported) {
  EXPECT_TRUE(CDownLoadImpl::WriteMd5Marker(dir_ / "ok.db", "v###d"));
  EXPECT_EQ(dir_.Read("ok.db"), "v###d");
  EXPECT_FALSE(CDownLoadImpl::WriteMd5Marker(dir_ / "absent/x.db", "v###d"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "absent/x.db"));

  dir_.Write("pkg.exe", "abc");
  // A directory already holds the marker's name, so the marker cannot be written although the
  // package itself can be read.
  std::filesystem::create_directory(dir_ / "pkg.exe.db");
  EXPECT_TRUE(CDownLoadImpl::checkMD5(dir_ / "pkg.exe", "900150983cd24fb0d6963f7d28e17f72", "", "marker"));
  EXPECT_NE(log_.Text().find(" write md5 marker " + dir_ / "pkg.exe.db" + " failed"), std::string::npos);
}

}  // namespace
