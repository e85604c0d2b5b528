#include "platform/system/child_process.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kalvex {

namespace {

std::atomic<CloseRangeCall> closeRangeCall{nullptr};

int SystemCloseRange(unsigned first, unsigned last, int flags) {
  return close_range(first, last, flags);
}

// A pid waited on without blocking; true once it is gone (reaped, or not ours).
bool Reaped(pid_t pid) {
  int status = 0;
  pid_t r;
  while ((r = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  return r != 0;
}

// One thread waits for every child: pidfds in an epoll set, and, where the kernel
// offers no pidfd, a list it polls once a second. Lives as long as the process.
class Reaper {
 public:
  // A forked child has no reaper thread and must not share our epoll set: it starts
  // its own if it starts children.
  Reaper() {
    static Reaper* self = this;
    pthread_atfork([] { self->mutex_.lock(); }, [] { self->mutex_.unlock(); },
                   [] {
                     self->mutex_.unlock();
                     for (int fd : {self->epoll_, self->wake_}) {
                       if (fd >= 0) close(fd);
                     }
                     self->epoll_ = self->wake_ = -1;
                     self->started_ = false;
                     self->polled_.clear();
                   });
  }

  void Add(pid_t pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Started()) {
      polled_.push_back(pid);  // a later child's start tries the thread again
      return;
    }
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 =
        (static_cast<uint64_t>(static_cast<uint32_t>(pid)) << 32) | static_cast<uint32_t>(fd);
    if (fd < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
      if (fd >= 0) close(fd);
      polled_.push_back(pid);
    }
    const uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0) {
    }
  }

 private:
  static constexpr uint64_t kWake = ~uint64_t{0};

  // Under the lock: the epoll set and the thread exist.
  bool Started() {
    if (started_) return true;
    if (epoll_ < 0) epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (wake_ < 0) wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWake;
    if (epoll_ < 0 || wake_ < 0 || epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event) != 0)
      return false;
    try {
      std::thread([this] { Run(); }).detach();
    } catch (const std::system_error&) {
      epoll_ctl(epoll_, EPOLL_CTL_DEL, wake_, nullptr);
      return false;
    }
    started_ = true;
    return true;
  }

  [[noreturn]] void Run() {
    for (;;) {
      epoll_event events[16];
      const int n = epoll_wait(epoll_, events, 16, PollingAny() ? 1000 : -1);
      for (int i = 0; i < n; ++i) {
        const uint64_t data = events[i].data.u64;
        if (data == kWake) {
          uint64_t count = 0;
          if (read(wake_, &count, sizeof count) < 0) {
          }
          continue;
        }
        const int fd = static_cast<int>(data & 0xffffffffu);
        if (!Reaped(static_cast<pid_t>(data >> 32))) continue;
        epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
        close(fd);
      }
      ReapPolled();
    }
  }

  bool PollingAny() {
    std::lock_guard<std::mutex> lock(mutex_);
    return !polled_.empty();
  }

  void ReapPolled() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(polled_, Reaped);
  }

  std::mutex mutex_;
  std::vector<pid_t> polled_;
  int epoll_ = -1;
  int wake_ = -1;
  bool started_ = false;
};

}  // namespace

bool NullStandardStreams() {
  const int fd = open("/dev/null", O_RDWR | O_NOCTTY);
  if (fd < 0) return false;
  bool ok = true;
  for (int target = 0; target <= 2; ++target) {
    if (fd != target && dup2(fd, target) != target) ok = false;
  }
  if (fd > 2) close(fd);
  return ok;
}

void CloseDescriptorsFrom(int first, bool onExec) {
  const CloseRangeCall call = closeRangeCall.load();
  if ((call ? call : SystemCloseRange)(static_cast<unsigned>(first), ~0U,
                                       onExec ? CLOSE_RANGE_CLOEXEC : 0) == 0)
    return;
  rlimit limit{};
  const int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                       ? static_cast<int>(limit.rlim_cur)
                       : 65536;
  for (int fd = first; fd < last; ++fd) {
    if (!onExec) {
      close(fd);
      continue;
    }
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

void SetCloseRangeForTesting(CloseRangeCall call) { closeRangeCall.store(call); }

void ReapInBackground(pid_t pid) {
  static Reaper* reaper = new Reaper;  // never freed: children may outlive every other object
  reaper->Add(pid);
}

}  // namespace kalvex
