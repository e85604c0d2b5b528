#include "platform/com/com_serve_threads.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <string>

#include "platform/base/debug_output.h"

namespace kalvex::comwire {

namespace {

// Server objects do no deep recursion, and a busy server may run thousands of calls.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kThreadStack = 4u << 20;
#else
constexpr size_t kThreadStack = 1u << 20;
#endif
constexpr size_t kKeptIdle = 4;
constexpr int kIdleExitMs = 10000;
constexpr uint64_t kStopKey = ~uint64_t{0};

}  // namespace

bool ServeThreads::Start() {
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  if (epollFd_ < 0) return false;
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd_ < 0) return false;
  // Level-triggered and never read: every thread sees it, also one that comes late.
  epoll_event stop{EPOLLIN, {}};
  stop.data.u64 = kStopKey;
  if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, stopFd_, &stop) != 0) return false;
  return StartThread();
}

bool ServeThreads::Arm(int fd, uint64_t key, bool added) {
  epoll_event e{EPOLLIN | EPOLLRDHUP | EPOLLET, {}};
  e.data.u64 = key;
  return epoll_ctl(epollFd_, added ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, fd, &e) == 0;
}

void ServeThreads::KeepOneWaiting() {
  if (waiting_.load() == 0) StartThread();
}

void ServeThreads::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  const uint64_t one = 1;
  if (stopFd_ >= 0 && write(stopFd_, &one, sizeof one) < 0) {
    OutputDebugString(std::string("COM: cannot stop the serving threads: ") + strerror(errno));
  }
  {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [this] { return threads_ == 0; });
  }
  JoinEnded();
  for (int* fd : {&epollFd_, &stopFd_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void ServeThreads::JoinEnded() {
  std::vector<pthread_t> ended;
  {
    std::lock_guard lock(mutex_);
    ended.swap(ended_threads_);
  }
  for (pthread_t thread : ended) pthread_join(thread, nullptr);
}

// False when no thread could be started; the threads already there serve on.
bool ServeThreads::StartThread() {
  JoinEnded();
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    ++threads_;
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kThreadStack);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, ThreadMain, this);
  pthread_attr_destroy(&attributes);
  if (error == 0) return true;
  OutputDebugString(std::string("COM: cannot start a serving thread: ") + strerror(error));
  std::lock_guard lock(mutex_);
  --threads_;
  ended_.notify_all();
  errno = error;
  return false;
}

void* ServeThreads::ThreadMain(void* self) {
  static_cast<ServeThreads*>(self)->Run();
  return nullptr;
}

// An idle thread ends while more than a few are left and another one waits.
bool ServeThreads::MayEndIdle() {
  {
    std::lock_guard lock(mutex_);
    if (threads_ <= kKeptIdle) return false;
  }
  size_t waiting = waiting_.load();
  while (waiting > 1) {
    if (waiting_.compare_exchange_weak(waiting, waiting - 1)) return true;
  }
  return false;
}

void ServeThreads::Run() {
  epoll_event event;
  for (;;) {
    ++waiting_;
    const int n = epoll_wait(epollFd_, &event, 1, kIdleExitMs);
    if (n == 0 && MayEndIdle()) break;
    --waiting_;
    if (n == 1 && event.data.u64 == kStopKey) break;
    if (n == 1) {
      handle_(event.data.u64, (event.events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0);
    } else if (n < 0 && errno != EINTR) {
      OutputDebugString(std::string("COM: cannot wait for connections: ") + strerror(errno));
      break;
    }
  }
  JoinEnded();  // those that ended before: ended threads are joined as they go
  std::lock_guard lock(mutex_);
  ended_threads_.push_back(pthread_self());
  --threads_;
  ended_.notify_all();
}

}  // namespace kalvex::comwire
