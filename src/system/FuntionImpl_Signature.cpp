// Package signature check with its log line.
#include "FuntionImpl.h"
#include "Logger.h"
#include "PackageSignature.h"

namespace FuntionImpl {

namespace {
// Both overloads end here, so the result code and message are logged whether the check passed or
// failed.
bool Report(const signature::Outcome& outcome) {
  QMLOG(" VerifyEmbeddedSignature result is " << outcome.result << ", " << outcome.message);
  return outcome.valid;
}
}  // namespace

bool VerifyEmbeddedSignature(const std::string& path) {
  return Report(signature::VerifyFile(path, signature::BuildTrustAnchors()));
}

// Checks the file already open as fd; path only fills in the message.
bool VerifyEmbeddedSignature(int fd, const std::string& path) {
  return Report(signature::VerifyOpenFile(fd, path, signature::BuildTrustAnchors()));
}

}  // namespace FuntionImpl
