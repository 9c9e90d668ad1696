#include "platform/WindowProbe.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Paths.h"
#include "platform/UniqueFd.h"

namespace platform {

namespace {

constexpr int kAcceptBatch = 64;  // the event loop gets back between batches

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

std::string WindowSocketPath(const std::string& windowClassName) {
  const std::string folder = RuntimeDir();
  return folder.empty() ? std::string() : folder + "/" + windowClassName + ".sock";
}

bool RaiseWindowOfClass(const std::string& windowClassName) {
  const std::string path = WindowSocketPath(windowClassName);
  sockaddr_un addr{};
  if (!FillAddress(path, addr)) return false;
  const UniqueFd socketFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int fd = socketFd.get();
  if (fd < 0) return false;
  // A socket file left by an instance that died refuses the connection.
  const bool found = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  if (found) {
    [[maybe_unused]] const ssize_t sent =
        send(fd, kRaiseRequest, std::strlen(kRaiseRequest), MSG_NOSIGNAL);
  }
  return found;
}

bool RaiseListener::Listen(const std::string& path) {
  Close();
  sockaddr_un addr{};
  if (!FillAddress(path, addr)) return false;
  UniqueFd socketFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socketFd.valid()) return false;
  unlink(path.c_str());  // a socket file left by an instance that died
  const auto* address = reinterpret_cast<const sockaddr*>(&addr);
  if (bind(socketFd.get(), address, sizeof addr) != 0) return false;
  // Bound in the private runtime folder: nobody else can reach the file
  // before it is narrowed.
  struct stat st {};
  if (chmod(path.c_str(), 0600) != 0 || lstat(path.c_str(), &st) != 0 || listen(socketFd.get(), SOMAXCONN) != 0) {
    unlink(path.c_str());
    return false;
  }
  fd_ = socketFd.release();
  path_ = path;
  inode_ = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

int RaiseListener::AcceptPending() {
  int accepted = 0;
  for (int tries = 0; fd_ >= 0 && tries < kAcceptBatch; ++tries) {
    const int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (peer < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      break;  // EAGAIN: none left; anything else waits for the next wake-up
    }
    close(peer);
    ++accepted;
  }
  return accepted;
}

void RaiseListener::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && static_cast<std::uint64_t>(st.st_ino) == inode_)
    unlink(path_.c_str());
  path_.clear();
}

}  // namespace platform
