#pragma once
// The threads that serve a listener's connections, leader/followers over one epoll set
// whose connections are armed one-shot: a thread waits for one event and handles it
// itself (a whole frame's call and reply included), then waits again. So a call and its
// reply stay on the thread that read the frame, and a connection waiting for bytes
// holds no thread. A thread about to run a call first makes sure another one waits, so
// a call never holds up the others; threads beyond a few end once idle for a while.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kalvex::comwire {

class ServeThreads {
 public:
  using Handler = std::function<void(uint64_t key)>;

  explicit ServeThreads(Handler handle) : handle_(std::move(handle)) {}
  ~ServeThreads() { Close(); }
  ServeThreads(const ServeThreads&) = delete;
  ServeThreads& operator=(const ServeThreads&) = delete;

  // Makes the epoll set and starts the first thread; false (errno set) when either fails.
  bool Start();
  // Asks for the next event of `fd` once, handed to the handler with `key` (any but
  // ~0); `added` for the first time. Thread-safe.
  bool Arm(int fd, uint64_t key, bool added);
  // Before work that may take long: starts another thread when none waits.
  void KeepOneWaiting();
  // Wakes every thread and waits until all have ended; no event is handled after it.
  void Close();

 private:
  void Run();
  bool StartThread();
  bool MayEndIdle();
  static void* ThreadMain(void* self);

  const Handler handle_;
  int epollFd_ = -1;
  int stopFd_ = -1;
  std::atomic<size_t> waiting_{0};  // threads in or about to enter epoll_wait
  std::mutex mutex_;                // guards what follows
  std::condition_variable ended_;
  size_t threads_ = 0;
  bool closed_ = false;
};

}  // namespace kalvex::comwire
