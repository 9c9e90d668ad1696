// The window's raise socket: a second instance's connection reaches the
// listener; the socket file is the owner's alone and goes with the listener
// that made it; a file left by an instance that died is replaced.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/UniqueFd.h"
#include "platform/WindowProbe.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace {

constexpr const char* kClass = "QM_Raise_Test_Frame";

struct stat StatOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) st.st_mode = 0;
  return st;
}

// A socket file as an instance that died leaves it: bound, never removed.
void LeaveDeadSocketFile(const std::string& path) {
  const platform::UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
}

bool AcceptsUntil(platform::RaiseListener& listener, int wanted) {
  int accepted = 0;
  return WaitUntil([&] {
    accepted += listener.AcceptPending();
    return accepted >= wanted;
  });
}

}  // namespace

TEST(RaiseListener, ASecondInstanceReachesTheWindowThroughAPrivateSocket) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
  ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
  const std::string path = platform::WindowSocketPath(kClass);
  LeaveDeadSocketFile(path);
  EXPECT_FALSE(platform::RaiseWindowOfClass(kClass));  // the dead file refuses

  platform::RaiseListener listener;
  ASSERT_TRUE(listener.Listen(path));
  const struct stat st = StatOf(path);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_NE(fcntl(listener.Fd(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(listener.AcceptPending(), 0);  // nobody asked: returns at once

  EXPECT_TRUE(platform::RaiseWindowOfClass(kClass));
  EXPECT_TRUE(platform::RaiseWindowOfClass(kClass));
  EXPECT_TRUE(AcceptsUntil(listener, 2));

  // Another listener takes the path over; the first one, closing, leaves
  // the newer file in place.
  platform::RaiseListener newer;
  ASSERT_TRUE(newer.Listen(path));
  listener.Close();
  EXPECT_TRUE(S_ISSOCK(StatOf(path).st_mode));
  EXPECT_TRUE(platform::RaiseWindowOfClass(kClass));
  EXPECT_TRUE(AcceptsUntil(newer, 1));
  newer.Close();
  EXPECT_EQ(StatOf(path).st_mode, 0u) << "the socket file outlived its listener";
  EXPECT_FALSE(platform::RaiseWindowOfClass(kClass));
  EXPECT_EQ(newer.Fd(), -1);
}
