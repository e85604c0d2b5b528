#pragma once
// The threads that run a listener's whole calls: a call never waits for an idle
// thread, since one is started when none is idle, and threads beyond a few exit once
// idle for a while, all of them once the listener closed the set. Connections waiting
// for bytes hold none of them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kalvex::comwire {

class CallWorkers : public std::enable_shared_from_this<CallWorkers> {
 public:
  // Runs `job` on a worker thread; on the calling thread when none can be started.
  void Run(std::function<void()> job);
  // Lets every idle thread end; the jobs still queued run first.
  void Close();

 private:
  void Work(std::function<void()> first);
  bool StartThread(std::function<void()>& first);

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  size_t idle_ = 0;
  size_t threads_ = 0;
  bool closed_ = false;
};

}  // namespace kalvex::comwire
