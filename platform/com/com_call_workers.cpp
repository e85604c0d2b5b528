/*
 * Runs listener jobs on detached pthreads. Each thread holds the CallWorkers through a shared_ptr,
 * so the set lives until its last thread ends. Run queues a job only when an idle thread is sure
 * to take it; otherwise it starts a thread that runs the job first, or runs the job inline when
 * pthread_create fails. Threads then loop in Work, taking queued jobs.
 */
#include "platform/com/com_call_workers.h"

#include <pthread.h>

#include <chrono>
#include <memory>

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
  std::function<void()> first;
  void (CallWorkers::*work)(std::function<void()>);
};

void* WorkerThread(void* arg) {
  // Frees the start block when Work returns.
  std::unique_ptr<WorkerStart> start(static_cast<WorkerStart*>(arg));
  ((*start->workers).*(start->work))(std::move(start->first));
  return nullptr;
}

}  // namespace

void CallWorkers::Run(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    // More idle threads than waiting jobs means one is free for this job: 2 idle and 1 queued
    // queues it, while 1 idle and 1 queued starts a thread.
    if (idle_ > jobs_.size()) {
      jobs_.push_back(std::move(job));
      ready_.notify_one();
      return;
    }
    ++threads_;
  }
  if (StartThread(job)) return;
  {
    std::lock_guard lock(mutex_);
    --threads_;
  }
  job();
}

// False when no thread could be started; `first` is then left to the caller.
bool CallWorkers::StartThread(std::function<void()>& first) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kWorkerStack);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto* start = new WorkerStart{shared_from_this(), std::move(first), &CallWorkers::Work};
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, WorkerThread, start);
  pthread_attr_destroy(&attributes);
  if (error == 0) return true;
  // The start block still holds the job, so it goes back to the caller to run inline.
  first = std::move(start->first);
  delete start;
  return false;
}

void CallWorkers::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  ready_.notify_all();
}

void CallWorkers::Work(std::function<void()> job) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (job) {
      lock.unlock();
      job();
      job = nullptr;  // whatever the job holds is released before the thread waits again
      lock.lock();
    }
    ++idle_;
    const bool woken =
        ready_.wait_for(lock, kIdleExit, [this] { return closed_ || !jobs_.empty(); });
    --idle_;
    // A thread exits only with nothing queued, and only once the set is closed or after a
    // timed-out wait while more than kKeptIdle threads remain.
    if (jobs_.empty() && (closed_ || (!woken && threads_ > kKeptIdle))) break;
    if (jobs_.empty()) continue;
    job = std::move(jobs_.front());
    jobs_.pop_front();
  }
  --threads_;
}

}  // namespace kalvex::comwire
