#pragma once
// Finding the first instance's main window. The window listens on a local
// socket named after its window class; another instance that finds it asks it
// to come to the front.
#include <cstdint>
#include <string>

namespace platform {

// Socket path of the window class in the user's private runtime folder
// (empty when there is none).
std::string WindowSocketPath(const std::string& windowClassName);

// True when a window of that class answers; it is then asked to raise itself.
bool RaiseWindowOfClass(const std::string& windowClassName);

inline constexpr const char* kRaiseRequest = "raise\n";

// The window's side: a non-blocking socket listening on a path, the socket
// file 0600. Whoever connects asks for the window; what it sends is not
// read. The file goes when the listener does (when it is still ours).
class RaiseListener {
 public:
  RaiseListener() = default;
  ~RaiseListener() { Close(); }
  RaiseListener(const RaiseListener&) = delete;
  RaiseListener& operator=(const RaiseListener&) = delete;

  // Replaces a socket file left at path by an instance that died; false
  // when the socket cannot be made or bound.
  bool Listen(const std::string& path);
  // The descriptor to watch for reading; -1 when not listening.
  int Fd() const { return fd_; }
  // Accepts and closes the connections waiting, at most a batch of them (the
  // rest are seen at the next wake-up); returns how many.
  int AcceptPending();
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
  std::uint64_t inode_ = 0;  // of the socket file bound, to remove only ours
};

}  // namespace platform
