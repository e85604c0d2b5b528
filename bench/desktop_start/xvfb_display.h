#pragma once
// A private X display (Xvfb) for the life of the benchmark: a real display, on
// which Qt loads what a user's desktop makes it load, unlike the offscreen platform.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace kalvex::bench {

class XvfbDisplay {
 public:
  XvfbDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the benchmark
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
             "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char number[16] = {};
    ssize_t got = 0;  // Xvfb writes the display number it chose once it is ready
    while (pid_ > 0 && got < static_cast<ssize_t>(sizeof number) - 1) {
      const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
      if (n <= 0) break;
      got += n;
      if (number[got - 1] == '\n') break;
    }
    close(fds[0]);
    if (got > 1) display_ = ":" + std::string(number, static_cast<size_t>(got - 1));
  }
  ~XvfbDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  // ":<n>", empty when Xvfb could not be started.
  const std::string& Name() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace kalvex::bench
