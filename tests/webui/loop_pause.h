#pragma once
// Holds the Remote Monitor's connection loop thread (of a server in this process)
// still, so that a test can line up what the kernel reports to it in one round: the
// thread is found as the one new thread waiting in epoll, and held in a signal
// handler until released.

#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace kalvex::test {

class LoopPause {
 public:
  // `start` starts the server; the loop thread is the thread it made that waits in epoll.
  explicit LoopPause(const std::function<void()>& start) {
    const std::set<pid_t> before = Threads();
    start();
    for (int i = 0; i < 400 && loop_ == 0; ++i) {
      for (pid_t tid : Threads()) {
        if (!before.contains(tid) && WaitsInEpoll(tid)) loop_ = tid;
      }
      if (loop_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    struct sigaction hold {};
    hold.sa_handler = Hold;  // no SA_RESTART: the loop's epoll_wait returns EINTR
    sigemptyset(&hold.sa_mask);
    sigaction(SIGUSR2, &hold, &previous_);
  }
  ~LoopPause() {
    Resume();
    sigaction(SIGUSR2, &previous_, nullptr);
  }
  LoopPause(const LoopPause&) = delete;
  LoopPause& operator=(const LoopPause&) = delete;

  bool Found() const { return loop_ != 0; }
  // Returns once the loop thread is held. It is taken while it waits in epoll, so
  // everything it did for the clients' last steps (its registrations too) is done.
  void Pause() {
    while (!WaitsInEpoll(loop_)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Released() = false;
    syscall(SYS_tgkill, getpid(), loop_, SIGUSR2);
    while (!Held()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Lets the loop thread go on; returns once it has left the handler.
  void Resume() {
    Released() = true;
    while (Held()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  static std::atomic<bool>& Held() {
    static std::atomic<bool> held{false};
    return held;
  }
  static std::atomic<bool>& Released() {
    static std::atomic<bool> released{true};
    return released;
  }
  static void Hold(int) {
    Held() = true;
    const timespec millisecond{0, 1000000};
    while (!Released()) nanosleep(&millisecond, nullptr);
    Held() = false;
  }
  static std::set<pid_t> Threads() {
    std::set<pid_t> threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
      threads.insert(std::stoi(task.path().filename().string()));
    return threads;
  }
  // The thread's system call of the moment is an epoll wait.
  static bool WaitsInEpoll(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    in >> number;
#ifdef SYS_epoll_wait
    if (number == SYS_epoll_wait) return true;
#endif
#ifdef SYS_epoll_pwait2
    if (number == SYS_epoll_pwait2) return true;
#endif
    return number == SYS_epoll_pwait;
  }

  pid_t loop_ = 0;
  struct sigaction previous_ {};
};

}  // namespace kalvex::test
