#pragma once
// Running one side of a test in a forked process: the fork, its exit status, and a
// pipe the parent and the child signal each other with.

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

namespace kalvex {

// Runs `work` in a forked child whose exit status is its result (99 when it throws).
inline pid_t Fork(const std::function<int()>& work) {
  pid_t pid = fork();
  if (pid == 0) {
    int status = 99;
    try {
      status = work();
    } catch (...) {
    }
    _exit(status);
  }
  return pid;
}

// Waits for the child: its exit code, or 128 + the signal that ended it.
inline int ExitStatus(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Turns the calling process (a forked child of a root test) into the unprivileged
// user "nobody", in no supplementary group; false when that is not possible.
inline bool BecomeNobody() {
  const passwd* nobody = getpwnam("nobody");
  return nobody != nullptr && setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 &&
         setuid(nobody->pw_uid) == 0;
}

// A pipe the parent and a child signal each other with.
class Signal {
 public:
  Signal() {
    if (pipe(fds_) != 0) throw std::runtime_error("pipe");
  }
  ~Signal() {
    for (int fd : fds_) close(fd);
  }
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;
  void Send() {
    char byte = 1;
    if (write(fds_[1], &byte, 1) != 1) throw std::runtime_error("signal");
  }
  bool Wait() {
    char byte = 0;
    return read(fds_[0], &byte, 1) == 1;
  }

 private:
  int fds_[2];
};

}  // namespace kalvex
