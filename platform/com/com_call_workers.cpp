#include "platform/com/com_call_workers.h"

#include <pthread.h>

#include <chrono>

namespace kalvex::comwire {

namespace {

// Server objects do no deep recursion, and a busy server may run thousands of calls.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kWorkerStack = 4u << 20;
#else
constexpr size_t kWorkerStack = 1u << 20;
#endif
constexpr size_t kKeptIdle = 4;
constexpr auto kIdleExit = std::chrono::seconds(10);

struct WorkerStart {
  std::shared_ptr<CallWorkers> workers;
  void (CallWorkers::*work)();
};

void* WorkerThread(void* arg) {
  std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(arg));
  ((*start->workers).*(start->work))();
  return nullptr;
}

}  // namespace

bool CallWorkers::Run(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  jobs_.push_back(std::move(job));
  if (idle_ >= jobs_.size()) {
    ready_.notify_one();
    return true;
  }
  ++threads_;
  lock.unlock();
  if (StartThread()) return true;
  lock.lock();
  // With a worker left, the job waits for it; with none, nobody else can have taken
  // it (Run has one caller), so it is still the last one queued.
  if (--threads_ > 0) return true;
  jobs_.pop_back();
  return false;
}

bool CallWorkers::StartThread() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kWorkerStack);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto* start = new WorkerStart{shared_from_this(), &CallWorkers::Work};
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, WorkerThread, start);
  pthread_attr_destroy(&attributes);
  if (error != 0) delete start;
  return error == 0;
}

void CallWorkers::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    const bool woken = ready_.wait_for(lock, kIdleExit, [this] { return !jobs_.empty(); });
    --idle_;
    if (!woken && threads_ > kKeptIdle) break;
    if (jobs_.empty()) continue;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // whatever the job holds is released before the thread waits again
    lock.lock();
  }
  --threads_;
}

}  // namespace kalvex::comwire
