/*
 * Tests SdListenFds, which counts sockets handed over through LISTEN_PID and LISTEN_FDS from
 * descriptor 3 on. When asked, it also marks them close-on-exec and removes the variables. The
 * fixture plants real sockets at descriptors 3 and 4 and afterwards restores whatever was there
 * before.
 */
#include "platform/com/service_listen_fds.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kalvex {
namespace {

// Puts a socket without close-on-exec at descriptors 3 and 4, as systemd hands them over.
class ListenFds : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int fd : {3, 4}) {
      // Keeps any descriptor already at 3 or 4 as a close-on-exec copy at 100 or above. The value
      // is -1 when none was open, and then TearDown leaves the slot closed.
      saved_[fd - 3] = ::fcntl(fd, F_DUPFD_CLOEXEC, 100);
      const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(sock, 0);
      // When socket() itself returned fd, no dup is needed.
      if (sock != fd) {
        ASSERT_EQ(::dup2(sock, fd), fd);
        ::close(sock);
      }
      ::fcntl(fd, F_SETFD, 0);
    }
  }
  void TearDown() override {
    for (int fd : {3, 4}) {
      ::close(fd);
      if (saved_[fd - 3] >= 0) {
        ::dup2(saved_[fd - 3], fd);
        ::close(saved_[fd - 3]);
      }
    }
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
  }
  int saved_[2] = {-1, -1};
};

// Only a LISTEN_PID equal to this process and a positive number in LISTEN_FDS count. Another pid,
// a missing pid, 0, text or a negative number all give 0.
TEST_F(ListenFds, CountsOnlySocketsMeantForThisProcess) {
  const std::string self = std::to_string(::getpid());
  const struct {
    const char* pid;
    const char* fds;
    int count;
  } cases[] = {
      {self.c_str(), "2", 2},  {self.c_str(), "1", 1}, {"1", "2", 0},
      {self.c_str(), "0", 0},  {self.c_str(), "x", 0}, {nullptr, "2", 0},
      {self.c_str(), "-3", 0},
  };
  for (const auto& c : cases) {
    if (c.pid)
      ::setenv("LISTEN_PID", c.pid, 1);
    else
      ::unsetenv("LISTEN_PID");
    ::setenv("LISTEN_FDS", c.fds, 1);
    EXPECT_EQ(SdListenFds(false), c.count) << (c.pid ? c.pid : "-") << " " << c.fds;
  }
}

TEST_F(ListenFds, HandedOverSocketsBecomeCloseOnExecAndVariablesCanBeRemoved) {
  ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
  ::setenv("LISTEN_FDS", "2", 1);
  // With true, the sockets gain FD_CLOEXEC and the variables go, so the next call finds nothing.
  ASSERT_EQ(SdListenFds(true), 2);
  EXPECT_NE(::fcntl(3, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(::fcntl(4, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(std::getenv("LISTEN_FDS"), nullptr);
  EXPECT_EQ(SdListenFds(false), 0);
}

}  // namespace
}  // namespace kalvex
