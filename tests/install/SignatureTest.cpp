/*
 * Signs throwaway packages, damages some of them, and checks the outcome and message that
 * verification gives. Publishers creates keys and certificates with the openssl tool and hands out
 * their paths by name. The fixture writes a package into its own folder, signs it in place as a
 * named publisher and verifies it against the test CA as trusted and one certificate as
 * distrusted. A name passed to Signed must therefore be one that the Publishers constructor has
 * created.
 */
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "FuntionImpl.h"
#include "PackageSignature.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/TestCa.h"

namespace {

// Publishers made with the openssl command line: a CA with a code-signing
// publisher under it, a self-signed stranger, a publisher that is distrusted
// although its CA is trusted, two whose stated usage excludes code signing and
// one under the trusted CA that states no extended usage at all.
class Publishers {
 public:
  Publishers() {
    // The CA comes first because Issue signs with ca.pem and ca.key. Keys are written unencrypted
    // (-nodes), so no command stops to ask for a passphrase.
    Run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Test Root", "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign", "-keyout", dir_ / "ca.key",
         "-out", dir_ / "ca.pem"});
    Issue("good", kCodeSigning);
    Issue("bad", kCodeSigning);
    Issue("server", "extendedKeyUsage=serverAuth\nkeyUsage=critical,digitalSignature\n");
    Issue("encipher", "extendedKeyUsage=codeSigning\nkeyUsage=critical,keyEncipherment\n");
    Issue("unstated", "keyUsage=critical,digitalSignature\n");
    // Self-signed here instead of going through Issue, so this certificate has no chain to ca.pem.
    Run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Stranger", "-keyout",
         dir_ / "stranger.key", "-out", dir_ / "stranger.pem"});
  }

  // The first member holds what is trusted, the second what is refused despite a trusted issuer.
  // The same CA issued good.pem and bad.pem with the same extensions, so this second entry is what
  // tells them apart.
  signature::TrustAnchors Trust() const { return {dir_.Read("ca.pem"), dir_.Read("bad.pem")}; }
  std::string Key(const std::string& who) const { return dir_ / (who + ".key"); }
  std::string Cert(const std::string& who) const { return dir_ / (who + ".pem"); }

 private:
  static constexpr const char* kCodeSigning = "extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n";
  // Makes a request with a fresh key, then has the CA sign it. The extensions enter the
  // certificate through -extfile in the second step, so the .ext file must be written before that.
  void Issue(const std::string& who, const std::string& extensions) {
    Run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + who, "-keyout", Key(who), "-out",
         dir_ / (who + ".csr")});
    dir_.Write(who + ".ext", extensions);
    Run({"x509", "-req", "-in", dir_ / (who + ".csr"), "-CA", dir_ / "ca.pem", "-CAkey", dir_ / "ca.key",
         "-CAcreateserial", "-days", "2", "-extfile", dir_ / (who + ".ext"), "-out", Cert(who)});
  }
  void Run(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/openssl");
    // A fatal assertion returns from Run alone, so the constructor still goes on to its next
    // command. After a setup failure, the first one reported is the one to read.
    ASSERT_EQ(Subprocess::Start(args, {}, dir_ / "openssl.log").Wait(60000), 0) << dir_.Read("openssl.log");
  }
  TempDir dir_;
};

// Whether OpenSSL's default (system) store vouches for the certificate file.
bool SystemStoreTrusts(const std::string& certFile) {
  X509_STORE* store = X509_STORE_new();
  // This honours SSL_CERT_FILE, so a test that substitutes its own store must set the variable
  // before the call.
  X509_STORE_set_default_paths(store);
  std::FILE* file = std::fopen(certFile.c_str(), "rb");
  X509* cert = file != nullptr ? PEM_read_X509(file, nullptr, nullptr, nullptr) : nullptr;
  if (file != nullptr) std::fclose(file);
  X509_STORE_CTX* ctx = X509_STORE_CTX_new();
  // X509_verify_cert may return a negative value on error, so the comparison with 1 keeps errors
  // from counting as trust. A file that could not be read leaves cert null and ends the check at
  // once.
  const bool trusted =
      cert != nullptr && X509_STORE_CTX_init(ctx, store, cert, nullptr) == 1 && X509_verify_cert(ctx) == 1;
  // The context refers to the certificate and the store, so it is released before them.
  X509_STORE_CTX_free(ctx);
  X509_free(cert);
  X509_STORE_free(store);
  return trusted;
}

const Publishers& SharedPublishers() {
  // Built on the first call and then shared, because the constructor generates seven RSA keys.
  static const Publishers publishers;
  return publishers;
}

class PackageSignature : public ::testing::Test {
 protected:
  std::string Package(const std::string& name) {
    dir_.Write(name, std::string(300000, 'p') + "payload");
    return dir_ / name;
  }
  std::string Signed(const std::string& who) {
    const std::string path = Package(who + ".bin");
    std::string error;
    // Input and output are the same path, so the package is signed in place. On failure the path
    // is still returned, and the caller's own checks run on an unsigned file.
    EXPECT_TRUE(signature::SignFile(path, SharedPublishers().Key(who), SharedPublishers().Cert(who), path, error))
        << error;
    return path;
  }
  signature::Outcome Verify(const std::string& path) { return signature::VerifyFile(path, SharedPublishers().Trust()); }
  // Overwrites one byte without changing the length. Counted from the end, a signed file has the
  // 28-byte marker, then the 12-byte info block, then the PKCS#7 data. An offset of -28 - 10 thus
  // hits info byte 12 - 10 = 2, the id type.
  void Patch(const std::string& path, std::int64_t fromEnd, char value) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(fromEnd, std::ios::end);
    file.put(value);
  }
  TempDir dir_;
};

}  // namespace

TEST_F(PackageSignature, TrustedPublisherVerifies) {
  const std::string path = Signed("good");
  const signature::Outcome outcome = Verify(path);
  EXPECT_TRUE(outcome.valid);
  EXPECT_EQ(outcome.message, "The file \"" + path + "\" is signed and the signature was verified.");
  // The layout: marker at the end, PKCS#7 id type and big-endian length in the info block.
  const std::string bytes = TempDir::ReadAbsolute(path);
  EXPECT_EQ(bytes.substr(bytes.size() - 28), "~Module signature appended~\n");
  const std::string info = bytes.substr(bytes.size() - 40, 12);
  EXPECT_EQ(info[2], 2);
  // Built by count because a plain "\0\0" literal would convert to an empty string.
  EXPECT_EQ(info.substr(0, 2), std::string(2, '\0'));
}

TEST_F(PackageSignature, FaultsGiveTheirOutcome) {
  struct Case {
    const char* name;
    // Run just before its own verification, so cases that reuse good.bin each start from a newly
    // signed file.
    std::function<std::string()> make;
    // Zero means that only the refusal is checked, not the code or the message.
    std::int32_t result;
    std::string messageStart;
  };
  const Case cases[] = {
      {"unsigned", [&] { return Package("plain.bin"); }, signature::kNoSignature, "The file \""},
      {"one data byte flipped",
       [&] {
         const std::string p = Signed("good");
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         // Offset 1000 lies in the 300000 filler bytes, so the signature stays intact and only the
         // digest differs. The stream closes when the lambda returns, before the file is verified.
         f.seekp(1000);
         f.put('X');
         return p;
       },
       signature::kBadDigest, "Error is: 0x80096010."},
      {"untrusted publisher", [&] { return Signed("stranger"); }, signature::kSubjectNotTrusted,
       "The signature is present, but not trusted."},
      {"distrusted publisher", [&] { return Signed("bad"); }, signature::kExplicitDistrust,
       "The signature is present, but specifically disallowed."},
      {"publisher for servers only", [&] { return Signed("server"); }, signature::kWrongUsage, "Error is: 0x800b0110."},
      {"publisher key for encryption only", [&] { return Signed("encipher"); }, signature::kWrongUsage,
       "Error is: 0x800b0110."},
      {"publisher without a stated purpose", [&] { return Signed("unstated"); }, signature::kWrongUsage,
       "Error is: 0x800b0110."},
      {"data after the signature",
       [&] {
         const std::string p = Signed("good");
         // The temporary stream closes at the end of this statement. The file then no longer ends
         // with the marker, so it counts as unsigned.
         std::ofstream(p, std::ios::binary | std::ios::app) << "trailing";
         return p;
       },
       signature::kNoSignature, "The file \""},
      {"info block of another type",
       [&] {
         const std::string p = Signed("good");
         Patch(p, -28 - 10, 1);
         return p;
       },
       signature::kSubjectFormUnknown, "The file \""},
      {"signature longer than the file",
       [&] {
         const std::string p = Signed("good");
         // Info byte 12 - 4 = 8 is the top byte of the big-endian length. Setting it to 0x7f
         // claims at least 0x7f000000 bytes, far more than the file holds.
         Patch(p, -28 - 4, 0x7f);
         return p;
       },
       signature::kSubjectFormUnknown, "The file \""},
      {"signature bytes damaged",
       [&] {
         const std::string p = Signed("good");
         // These are the fifth and sixth bytes from the end of the PKCS#7 data. One byte might
         // already be zero, so clearing two makes an unchanged file less likely.
         Patch(p, -28 - 12 - 5, 0x00);
         Patch(p, -28 - 12 - 6, 0x00);
         return p;
       },
       0, ""},
      {"marker alone",
       [&] {
         dir_.Write("marker.bin", std::string(signature::kMarker));
         return dir_ / "marker.bin";
       },
       signature::kNoSignature, "The file \""},
  };
  for (const Case& c : cases) {
    const std::string path = c.make();
    const signature::Outcome outcome = Verify(path);
    EXPECT_FALSE(outcome.valid) << c.name;
    if (c.result != 0) {
      EXPECT_EQ(outcome.result, c.result) << c.name;
      // rfind with position 0 can match only at the start, which makes this a prefix test.
      EXPECT_EQ(outcome.message.rfind(c.messageStart, 0), 0u) << c.name << ": " << outcome.message;
    }
  }
}

TEST_F(PackageSignature, UnsignedAndUnreadableMessages) {
  const std::string plain = Package("plain.bin");
  EXPECT_EQ(Verify(plain).message, "The file \"" + plain + "\" is not signed.");
  const signature::Outcome missing = Verify(dir_ / "missing.bin");
  EXPECT_FALSE(missing.valid);
  EXPECT_EQ(missing.message,
            "An unknown error occurred trying to verify the signature of the \"" + dir_ / "missing.bin" + "\" file.");
}

TEST_F(PackageSignature, SigningRefusesMissingKeyWithoutLeavingAFile) {
  const std::string path = Package("p.bin");
  std::string error;
  // The output differs from the input here, so a leftover out.bin would show up.
  EXPECT_FALSE(signature::SignFile(path, dir_ / "none.key", dir_ / "none.pem", dir_ / "out.bin", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "out.bin"));
}

TEST_F(PackageSignature, BuildTrustLogsTheResultLine) {
  LogCapture capture;
  const std::string plain = Package("plain.bin");
  EXPECT_FALSE(FuntionImpl::VerifyEmbeddedSignature(plain));
  // The log prints the result as a signed decimal: -2146762496 is 0x800b0100 in 32 bits.
  EXPECT_NE(
      capture.Text().find(" VerifyEmbeddedSignature result is -2146762496, The file \"" + plain + "\" is not signed."),
      std::string::npos)
      << capture.Text();
}

TEST_F(PackageSignature, SystemStoreNeverVouchesForPackages) {
  // A CA the system store trusts issues a proper code-signing certificate to
  // someone who is not the publisher.
  TestCa publicCa(dir_.path(), "public");
  std::string cert, key, error;
  ASSERT_TRUE(publicCa.IssueCodeSigningCert("vendor", cert, key));
  const ScopedEnv systemStore("SSL_CERT_FILE", publicCa.CertFile());
  // Without this check, the refusals below could come from a certificate that no store trusts, and
  // would prove nothing about the system store.
  ASSERT_TRUE(SystemStoreTrusts(cert));
  const std::string path = Package("vendor.bin");
  ASSERT_TRUE(signature::SignFile(path, key, cert, path, error)) << error;
  for (const signature::TrustAnchors& trust : {signature::BuildTrustAnchors(), SharedPublishers().Trust()}) {
    const signature::Outcome outcome = signature::VerifyFile(path, trust);
    EXPECT_FALSE(outcome.valid);
    EXPECT_EQ(outcome.result, signature::kSubjectNotTrusted);
    EXPECT_EQ(outcome.message, "The signature is present, but not trusted.");
  }
}

TEST_F(PackageSignature, APinnedLeafIsTrustedWithoutItsRoot) {
  // The anchor is the publisher's own certificate, which is not self-signed. A chain check that
  // insists on reaching a self-signed root, as OpenSSL's does by default, would refuse it.
  const signature::TrustAnchors leafOnly{TempDir::ReadAbsolute(SharedPublishers().Cert("good")), ""};
  EXPECT_TRUE(signature::VerifyFile(Signed("good"), leafOnly).valid);
  // Its sibling under the same CA is not the pinned publisher.
  EXPECT_EQ(signature::VerifyFile(Signed("bad"), leafOnly).result, signature::kSubjectNotTrusted);
}
