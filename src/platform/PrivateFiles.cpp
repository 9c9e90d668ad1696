/*
 * Opens files through descriptors that UniqueFd owns until they are returned or handed to a stdio
 * stream.
 */
#include "platform/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/UniqueFd.h"

namespace platform {

UniqueFd OpenPrivateFd(const std::string& path, bool truncate) {
  const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_TRUNC : 0);
  return UniqueFd(::open(path.c_str(), flags, 0600));
}

bool WriteAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // An interrupted write is retried from the same offset; a short write moves done forward and
    // the loop sends the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::FILE* OpenPrivateFile(const std::string& path, bool truncate) {
  UniqueFd fd = OpenPrivateFd(path, truncate);
  if (!fd.valid()) return nullptr;
  // Both modes match O_RDWR. If fdopen fails, fd still owns the descriptor and closes it on
  // return.
  std::FILE* file = fdopen(fd.get(), truncate ? "wb+" : "rb+");
  // The stream owns the descriptor from here on.
  if (file != nullptr) fd.release();
  return file;
}

bool PreparePrivateFile(const std::string& path) {
  // The mode given to open applies only on creation, hence the fchmod for an existing file, whose
  // content stays.
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
  return fd.valid() && fchmod(fd.get(), 0600) == 0;
}

}  // namespace platform
