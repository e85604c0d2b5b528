#pragma once
// The threads that run whole calls: a call never waits for an idle thread, since one
// is started when none is idle, and threads beyond a few exit once idle for a while.
// Connections waiting for bytes hold none of them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kalvex::comwire {

class CallWorkers : public std::enable_shared_from_this<CallWorkers> {
 public:
  // Runs `job` on a worker thread; false when no thread could be started for it and
  // none is left to run it. Called from one thread only.
  bool Run(std::function<void()> job);

 private:
  void Work();
  bool StartThread();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  size_t idle_ = 0;
  size_t threads_ = 0;
};

}  // namespace kalvex::comwire
