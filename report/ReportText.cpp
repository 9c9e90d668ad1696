/*
 * Forms the texts that reports carry and reads the small local files that steer them. OpenOwnFile
 * stands in front of both file helpers: it checks the descriptor it has opened and returns it only
 * when it passes, after which the caller must close it. The public text functions work on their
 * arguments alone, while LocalEpochMillis depends on the clock and the time zone.
 */
#include "ReportText.h"

#include <json/writer.h>
#include <openssl/evp.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>

namespace report {

namespace {

bool KeptInHit(unsigned char c) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '&':
    case '=':
    case '*':
    case '\'':
    case '(':
    case ')':
      return true;
    default:
      return false;
  }
}

std::string UpperHexDigits(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

// "aa:bb:cc:dd:ee:ff" as "AABBCCDDEEFF"; empty unless it is six bytes.
std::string AdapterHex(const std::string& address) {
  unsigned b[6];
  char tail = 0;
  // The trailing %c is there to catch excess: six groups give 6, fewer give less, and any text
  // after the sixth makes it 7.
  if (std::sscanf(address.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &b[0], &b[1], &b[2], &b[3], &b[4],
                  &b[5], &tail) != 6) {
    return {};
  }
  char text[16];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
  return text;
}

}  // namespace

std::string EscapeHitText(const std::string& hit) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(hit.size() * 2);
  for (const char ch : hit) {
    const auto c = static_cast<unsigned char>(ch);
    if (KeptInHit(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

std::string ClientId(const std::string& volumeUuid, const std::string& adapterAddress) {
  std::string serial = UpperHexDigits(volumeUuid);
  const auto first = serial.find_first_not_of('0');
  // "00A0-1b" arrives as "00A01B" and becomes "A01B"; all zeros leave a single "0", and a text
  // without hex digits leaves nothing.
  serial = first == std::string::npos ? (serial.empty() ? "" : "0") : serial.substr(first);
  return serial + AdapterHex(adapterAddress);
}

int OpenOwnFile(const std::string& path) {
  // O_NONBLOCK keeps the open of a named pipe from waiting for a writer; the pipe is then refused
  // as not a regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  // fstat looks at the file already open, so replacing the path meanwhile cannot change which file
  // was checked. Mode 0644 passes, 0664 does not.
  const bool trusted = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == geteuid() || st.st_uid == 0) &&
                       (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  if (!trusted) {
    close(fd);
    return -1;
  }
  return fd;
}

bool OwnFileExists(const std::string& path) {
  const int fd = OpenOwnFile(path);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::string ProxyWordFromFile(const std::string& path) {
  const int fd = OpenOwnFile(path);
  if (fd < 0) return {};
  // The word is at most 254 characters: a few KiB of leading blanks is
  // already more than any real file holds.
  std::string text;
  char buffer[4096];
  // The size is tested before each read, so text can pass 16384 bytes by less than one buffer; a
  // read error ends the loop like the end of the file and keeps what came before.
  for (ssize_t n = 0; text.size() < (1 << 14) && (n = read(fd, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  std::istringstream in(text);
  std::string word;
  if (!(in >> word)) return {};
  return word.substr(0, 254);
}

std::string StyledJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "\t";
  builder["commentStyle"] = "None";
  return Json::writeString(builder, value) + "\n";
}

std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // length comes back as 16 for MD5, which the loop turns into 32 digits; a failed digest gives an
  // empty string.
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0f];
  }
  return out;
}

long long LocalEpochMillis() {
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  // mktime now reads the wall clock as standard time. In a zone at UTC+1 in winter and UTC+2 in
  // summer, 14:00 in July counts as 13:00 UTC, an hour past the true 12:00.
  local.tm_isdst = 0;
  return static_cast<long long>(std::mktime(&local)) * 1000 + now.tv_usec / 1000;
}

std::string OsVersionText(const std::string& osName, bool system64Bit) {
  return osName + (system64Bit ? " x64" : " x32");
}

}  // namespace report
