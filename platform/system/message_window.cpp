/*
 * Implements per-thread work queues and hidden windows built on them. A window's shared
 * WindowState holds its procedure, a liveness flag and a weak link to the queue of the thread that
 * made it. PostMessage wraps the message in a closure that shares that state and pushes it onto
 * the queue. When the closure runs, Deliver checks liveness first. The weak link means a window
 * never keeps its thread's queue alive, and the shared state keeps a handle usable after
 * DeallocateHWnd.
 */
#include "platform/system/message_window.h"

namespace kalvex {

// The mutex guards alive and procedure; queue is set once, at allocation.
struct WindowState {
  std::mutex mutex;
  bool alive = true;
  WindowProcedure procedure;
  std::weak_ptr<MessageQueue> queue;
};

std::shared_ptr<MessageQueue> MessageQueue::Current() {
  // The queue is destroyed at thread exit, which expires every window's weak link, so PostMessage
  // then returns false.
  thread_local std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
  return queue;
}

void MessageQueue::Post(std::function<void()> item) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.push_back(std::move(item));
  }
  posted_.notify_one();
}

void MessageQueue::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // The predicate is rechecked after spurious wakeups. quit_ is tested first, so Quit takes
    // effect even with items queued.
    posted_.wait(lock, [this] { return quit_ || !items_.empty(); });
    if (quit_) break;
    std::function<void()> item = std::move(items_.front());
    items_.pop_front();
    // The lock is released while the item runs, so the item can Post to this queue without
    // deadlocking.
    lock.unlock();
    item();
    lock.lock();
  }
  // Reset so that a later Run waits again instead of returning at once.
  quit_ = false;
}

int MessageQueue::ProcessPending() {
  std::deque<std::function<void()>> pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Takes only what is queued now; items posted by these items wait for a later call.
    pending.swap(items_);
  }
  for (auto& item : pending) item();
  return static_cast<int>(pending.size());
}

void MessageQueue::Quit() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  posted_.notify_all();
}

HWND AllocateHWnd(WindowProcedure procedure) {
  auto state = std::make_shared<WindowState>();
  state->procedure = std::move(procedure);
  state->queue = MessageQueue::Current();
  return HWND(state);
}

void DeallocateHWnd(HWND window) {
  if (!window.state_) return;
  // Declared before the lock, so the old procedure and its captures are destroyed after the mutex
  // is released.
  WindowProcedure released;
  std::lock_guard<std::mutex> lock(window.state_->mutex);
  window.state_->alive = false;
  released.swap(window.state_->procedure);
}

namespace {

void Deliver(WindowState& state, TMessage message) {
  WindowProcedure procedure;  // a copy, so the procedure may destroy its own window
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.alive) return;
    procedure = state.procedure;
  }
  procedure(message);
}

}  // namespace

bool PostMessage(const HWND& window, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (!window.state_) return false;
  std::shared_ptr<MessageQueue> queue;
  {
    std::lock_guard<std::mutex> lock(window.state_->mutex);
    if (!window.state_->alive) return false;
    queue = window.state_->queue.lock();
  }
  if (!queue) return false;
  TMessage message{msg, wParam, lParam, 0};
  // The closure shares the state, so the WindowState stays alive until the message is delivered or
  // dropped.
  queue->Post([state = window.state_, message] { Deliver(*state, message); });
  return true;
}

void DefWindowProc(TMessage& message) { message.Result = 0; }

}  // namespace kalvex
