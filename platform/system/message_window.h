#pragma once
// Hidden message windows: each belongs to the thread that made it and gets its
// messages through that thread's message queue, one at a time, in the order
// they were posted. Any thread may post; only the owner thread runs the loop,
// so a window procedure never runs on two threads or twice at once.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kalvex {

struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};

using WindowProcedure = std::function<void(TMessage&)>;

// One thread's queue of work: window messages and anything else posted to the thread.
class MessageQueue {
 public:
  // The calling thread's queue, made on first use; it lives as long as the thread.
  static std::shared_ptr<MessageQueue> Current();

  // Any thread.
  void Post(std::function<void()> item);
  // Owner thread: runs the items one at a time in posted order until Quit; items
  // still queued then stay for the next Run or ProcessPending.
  void Run();
  // Owner thread: runs the items queued now and returns how many ran.
  int ProcessPending();
  // Any thread: Run returns once the item it is running (if any) has ended.
  void Quit();

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> items_;
  bool quit_ = false;
};

struct WindowState;

// A window's handle: copyable, and safe to post to after the window is gone.
class HWND {
 public:
  HWND() = default;
  explicit operator bool() const { return state_ != nullptr; }
  friend bool operator==(const HWND&, const HWND&) = default;

 private:
  friend HWND AllocateHWnd(WindowProcedure procedure);
  friend void DeallocateHWnd(HWND window);
  friend bool PostMessage(const HWND& window, uint32_t msg, uintptr_t wParam, intptr_t lParam);
  explicit HWND(std::shared_ptr<WindowState> state) : state_(std::move(state)) {}
  std::shared_ptr<WindowState> state_;
};

// A hidden window of the calling thread whose messages go to the procedure.
HWND AllocateHWnd(WindowProcedure procedure);
// Owner thread: destroys the window; messages still queued for it are dropped.
void DeallocateHWnd(HWND window);
// Any thread: queues the message for the window's thread. False when the window
// or its thread is gone (or the handle is empty).
bool PostMessage(const HWND& window, uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
// What a window does with a message it does not handle: nothing, result 0.
void DefWindowProc(TMessage& message);

}  // namespace kalvex
