/*
 * Tests the message-window layer. AllocateHWnd binds a procedure to the thread that creates the
 * window, and PostMessage queues a message for it from any thread. The procedure runs only when
 * the owner drains its MessageQueue with ProcessPending or Run. The tests check posting order,
 * that handling stays on the owner one call at a time, that a destroyed window or one whose thread
 * has ended takes no more messages, and that Quit from another thread ends Run.
 */
#include "platform/system/message_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>
#include <vector>

namespace kalvex {
namespace {

constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_RECREATEPERFORMANCECOUNTERS = WM_USER + 1;
constexpr uint32_t WM_UPDATESMARTDRIVES = WM_USER + 2;

// Copies each handled message so that the order per sender can be checked after the loop ends.
struct Delivered {
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
};

TEST(MessageWindow, OneThreadsMessagesArriveInPostedOrder) {
  std::vector<uint32_t> seen;
  HWND window = AllocateHWnd([&](TMessage& m) { seen.push_back(m.Msg); });
  const uint32_t posted[] = {WM_RECREATEPERFORMANCECOUNTERS, WM_UPDATESMARTDRIVES,
                             WM_RECREATEPERFORMANCECOUNTERS, WM_USER + 7, WM_UPDATESMARTDRIVES};
  for (uint32_t msg : posted) ASSERT_TRUE(PostMessage(window, msg));
  EXPECT_TRUE(seen.empty());  // nothing runs until the owner's loop does
  // ProcessPending returns how many messages it handled, here all 5 posted.
  EXPECT_EQ(MessageQueue::Current()->ProcessPending(), 5);
  EXPECT_EQ(seen, std::vector<uint32_t>(std::begin(posted), std::end(posted)));
  DeallocateHWnd(window);
}

// Four threads post numbered pairs; the owner handles each on its own thread,
// one at a time, every sender's pairs in order.
TEST(MessageWindow, MessagesFromManyThreadsRunOnTheOwnerOneAtATime) {
  constexpr int kSenders = 4;
  constexpr int kPairs = 200;
  const std::thread::id owner = std::this_thread::get_id();
  std::map<intptr_t, std::vector<Delivered>> bySender;
  std::atomic<int> inside{0};
  bool overlapped = false;
  bool foreign = false;
  int handled = 0;
  HWND window = AllocateHWnd([&](TMessage& m) {
    // The atomic counter detects two procedure calls running at the same time, which would happen
    // if any call ran on a sender thread.
    if (inside.fetch_add(1) != 0) overlapped = true;
    if (std::this_thread::get_id() != owner) foreign = true;
    bySender[m.LParam].push_back({m.Msg, m.WParam, m.LParam});
    inside.fetch_sub(1);
    // After all 4*200*2 = 1600 messages, the procedure calls Quit, which lets Run below return.
    if (++handled == kSenders * kPairs * 2) MessageQueue::Current()->Quit();
  });
  std::vector<std::thread> senders;
  for (intptr_t sender = 0; sender < kSenders; ++sender) {
    senders.emplace_back([window, sender] {
      for (uintptr_t i = 0; i < kPairs; ++i) {
        // LParam carries the sender's index and WParam the pair number, so bySender groups
        // messages by thread and message i is expected to belong to pair i/2.
        PostMessage(window, WM_RECREATEPERFORMANCECOUNTERS, i, sender);
        PostMessage(window, WM_UPDATESMARTDRIVES, i, sender);
      }
    });
  }
  MessageQueue::Current()->Run();
  // The senders are joined only after Run returns, which needs every one of their posts to have
  // been handled.
  for (auto& sender : senders) sender.join();
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(foreign);
  ASSERT_EQ(bySender.size(), size_t{kSenders});
  for (const auto& [sender, messages] : bySender) {
    ASSERT_EQ(messages.size(), size_t{kPairs * 2});
    for (size_t i = 0; i < messages.size(); ++i) {
      EXPECT_EQ(messages[i].wParam, i / 2);
      EXPECT_EQ(messages[i].msg, i % 2 ? WM_UPDATESMARTDRIVES : WM_RECREATEPERFORMANCECOUNTERS);
    }
  }
  DeallocateHWnd(window);
}

TEST(MessageWindow, DestroyedWindowTakesNoMoreMessages) {
  int handled = 0;
  HWND window = AllocateHWnd([&](TMessage&) { ++handled; });
  ASSERT_TRUE(PostMessage(window, WM_UPDATESMARTDRIVES));
  // The message posted before DeallocateHWnd is dropped rather than delivered, and posting to the
  // destroyed window or to a default HWND fails.
  DeallocateHWnd(window);
  EXPECT_FALSE(PostMessage(window, WM_UPDATESMARTDRIVES));
  MessageQueue::Current()->ProcessPending();
  EXPECT_EQ(handled, 0);
  EXPECT_FALSE(PostMessage(HWND(), WM_UPDATESMARTDRIVES));
}

TEST(MessageWindow, WindowMayDestroyItselfInItsProcedure) {
  HWND window;
  int handled = 0;
  window = AllocateHWnd([&](TMessage&) {
    ++handled;
    // The window destroys itself during its first call, so the second message, already queued, is
    // never delivered.
    DeallocateHWnd(window);
  });
  PostMessage(window, WM_USER);
  PostMessage(window, WM_USER);
  MessageQueue::Current()->ProcessPending();
  EXPECT_EQ(handled, 1);
}

TEST(MessageWindow, PostingToAnEndedThreadFails) {
  // The window is created on an async thread that ends right away, so posting to it fails.
  HWND window = std::async(std::launch::async, [] { return AllocateHWnd([](TMessage&) {}); }).get();
  EXPECT_FALSE(PostMessage(window, WM_UPDATESMARTDRIVES));
}

TEST(MessageWindow, QuitFromAnotherThreadEndsTheLoop) {
  std::shared_ptr<MessageQueue> queue;
  std::promise<void> running;
  std::thread owner([&] {
    queue = MessageQueue::Current();
    // The posted closure runs only once Run is draining the queue, and queue is assigned before it
    // runs, so the main thread may use queue after the wait.
    queue->Post([&] { running.set_value(); });
    queue->Run();
  });
  running.get_future().wait();
  queue->Quit();
  owner.join();
  // Reaching this line means Run returned and the owner thread joined.
  SUCCEED();
}

}  // namespace
}  // namespace kalvex
