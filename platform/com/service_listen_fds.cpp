/*
 * Counts the sockets systemd handed to this process, from kSdListenFdsStart on, and marks each
 * close-on-exec. It can also remove the hand-over variables from the environment.
 */
#include "platform/com/service_listen_fds.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/text/str_to_int.h"

namespace kalvex {

namespace {

// Gives 0 unless both variables exist, LISTEN_PID parses to this process's pid, and LISTEN_FDS
// parses to a positive count.
int CountForThisProcess() {
  const char* pid = std::getenv("LISTEN_PID");
  const char* fds = std::getenv("LISTEN_FDS");
  if (pid == nullptr || fds == nullptr) return 0;
  const std::optional<int64_t> listenPid = TryStrToInt64(pid);
  const std::optional<int32_t> count = TryStrToInt(fds);
  if (!listenPid || *listenPid != ::getpid() || !count || *count <= 0) return 0;
  return *count;
}

}  // namespace

int SdListenFds(bool unsetEnvironment) {
  int count = CountForThisProcess();
  // For example, LISTEN_FDS=2 checks descriptors 3 and 4; if 4 is not open, the count becomes 1.
  for (int fd = kSdListenFdsStart; fd < kSdListenFdsStart + count; ++fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) {
      count = fd - kSdListenFdsStart;  // the hand-over ends at the first descriptor missing
      break;
    }
    ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
  // The variables are removed even when the count is 0.
  if (unsetEnvironment) {
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
  }
  return count;
}

}  // namespace kalvex
