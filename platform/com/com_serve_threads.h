#pragma once
// The threads that serve a listener's connections, leader/followers over one epoll set
// whose connections are edge-triggered: a thread waits for one event and handles it
// itself (a whole frame's call and reply included), then waits again. So a call and its
// reply stay on the thread that read the frame, and a connection waiting for bytes
// holds no thread. A thread about to run a call first makes sure another one waits, so
// a call never holds up the others; threads beyond a few end once idle for a while.

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace kalvex::comwire {

class ServeThreads {
 public:
  // `closed`: the peer has closed its end (or the socket failed), so reading on to the
  // end finds that out; edge-triggered, no later event would tell.
  using Handler = std::function<void(uint64_t key, bool closed)>;

  explicit ServeThreads(Handler handle) : handle_(std::move(handle)) {}
  ~ServeThreads() { Close(); }
  ServeThreads(const ServeThreads&) = delete;
  ServeThreads& operator=(const ServeThreads&) = delete;

  // Makes the epoll set and starts the first thread; false (errno set) when either fails.
  bool Start();
  // Watches `fd`: bytes coming (or its peer closing) give one event, handed to the
  // handler with `key` (any but ~0) — the handler reads until the socket is empty, or
  // asks again. `added` for the first time; asked again, it signals at once what the
  // socket already holds. Thread-safe.
  bool Arm(int fd, uint64_t key, bool added);
  // Before work that may take long: starts another thread when none waits.
  void KeepOneWaiting();
  // Wakes every thread and waits until all have ended, their exit included (a fork
  // after it finds no thread of ours half gone); no event is handled after it.
  void Close();

 private:
  void Run();
  bool StartThread();
  bool MayEndIdle();
  void JoinEnded();
  static void* ThreadMain(void* self);

  const Handler handle_;
  int epollFd_ = -1;
  int stopFd_ = -1;
  std::atomic<size_t> waiting_{0};  // threads in or about to enter epoll_wait
  std::mutex mutex_;                // guards what follows
  std::condition_variable ended_;
  size_t threads_ = 0;
  std::vector<pthread_t> ended_threads_;  // ended, not joined yet
  bool closed_ = false;
};

}  // namespace kalvex::comwire
