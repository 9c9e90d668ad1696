#pragma once
// Standard streams over files opened close-on-exec. std::fstream cannot ask
// for O_CLOEXEC, so a child started while one is open would inherit it.
#include <ext/stdio_filebuf.h>

#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace platform {

// A file opened for reading; the stream fails at once when it cannot be
// opened, as an std::ifstream does.
class InputFile {
 public:
  explicit InputFile(const std::string& path);
  bool is_open() const { return buf_ != nullptr; }
  std::istream& stream() { return stream_; }

 private:
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buf_;
  std::istream stream_{nullptr};
};

// An existing file opened for appending, never through a symlink.
class AppendFile {
 public:
  explicit AppendFile(const std::string& path);
  bool is_open() const { return buf_ != nullptr; }
  std::ostream& stream() { return stream_; }
  // Writes what is buffered; false when any write failed.
  bool close();

 private:
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buf_;
  std::ostream stream_{nullptr};
};

}  // namespace platform
