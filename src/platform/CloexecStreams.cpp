#include "platform/CloexecStreams.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The buffer owns fd from here on and closes it when it goes.
std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> BufferOver(int fd, std::ios::openmode mode) {
  if (fd < 0) return nullptr;
  auto buf = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, mode | std::ios::binary);
  if (!buf->is_open()) {
    ::close(fd);
    return nullptr;
  }
  return buf;
}

}  // namespace

InputFile::InputFile(const std::string& path)
    : buf_(BufferOver(::open(path.c_str(), O_RDONLY | O_CLOEXEC), std::ios::in)) {
  stream_.rdbuf(buf_.get());  // null: the stream is bad, every read fails
}

AppendFile::AppendFile(const std::string& path)
    : buf_(BufferOver(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW),
                      std::ios::out | std::ios::app)) {
  stream_.rdbuf(buf_.get());
}

bool AppendFile::close() {
  if (buf_ == nullptr) return false;
  const bool flushed = stream_.flush().good();
  const bool closed = buf_->close() != nullptr;
  return flushed && closed;
}

}  // namespace platform
