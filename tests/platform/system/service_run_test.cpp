/*
 * Runs TService in the foreground and checks how stop signals, Stop, Shutdown and window messages
 * end it. The fixture sends the event log to a list behind a mutex, because entries can come from
 * other threads, and counts each OnStop while noting the thread it ran on. Each test sets OnStart
 * to raise a signal, refuse, throw or post messages, then checks Run's exit code, the stop count
 * and the logged entries.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/base/errors.h"
#include "platform/system/service_control.h"

namespace kalvex {
namespace {

// Records the event log and where each handler ran.
class ServiceRun : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEventLogForTesting(
        [this](const std::string& source, TEventLogType type, const std::string& text) {
          std::lock_guard<std::mutex> lock(mutex_);
          // Entries are kept as source, numeric kind and text separated by bars, so one string
          // holds the whole entry.
          events_.push_back(source + "|" + std::to_string(int(type)) + "|" + text);
        });
    service_.OnStop = [this](TService&, bool&) {
      stopThread_ = std::this_thread::get_id();
      ++stops_;
    };
  }
  void TearDown() override { SetEventLogForTesting({}); }

  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  TService service_{"KALVEXTESTSVC", "KALVEX Test Service"};
  std::mutex mutex_;
  std::vector<std::string> events_;
  std::thread::id startThread_;
  std::thread::id stopThread_;
  int stops_ = 0;
};

TEST_F(ServiceRun, StopSignalsStopTheServiceOnItsOwnThread) {
  // SIGTERM and SIGINT must each lead to exactly one OnStop.
  for (int signal : {SIGTERM, SIGINT}) {
    stops_ = 0;
    service_.OnStart = [&](TService& sender, bool& started) {
      startThread_ = std::this_thread::get_id();
      // While OnStart runs the status is still start-pending, and started comes in as true.
      EXPECT_EQ(sender.Status(), TServiceStatus::csStartPending);
      EXPECT_TRUE(started);
      ::kill(::getpid(), signal);  // waits until the start has ended
    };
    EXPECT_EQ(service_.Run({}), 0) << signal;
    EXPECT_EQ(stops_, 1);
    // OnStart runs on a thread other than the caller of Run, and OnStop runs on that same thread.
    EXPECT_NE(startThread_, std::this_thread::get_id());
    EXPECT_EQ(stopThread_, startThread_);
    EXPECT_EQ(service_.Status(), TServiceStatus::csStopped);
  }
  // A clean start and stop logs nothing.
  EXPECT_TRUE(Events().empty());
}

TEST_F(ServiceRun, ThreadsStartedBeforeRunLeaveTheStopSignalToIt) {
  std::promise<void> runEnded;
  // The thread is created before Run and blocks until Run returns; even so, the signal raised in
  // OnStart must still give exactly one stop.
  std::thread server([ended = runEnded.get_future()] { ended.wait(); });
  service_.OnStart = [](TService&, bool&) { ::kill(::getpid(), SIGTERM); };
  EXPECT_EQ(service_.Run({}), 0);
  runEnded.set_value();
  server.join();
  EXPECT_EQ(stops_, 1);
}

TEST_F(ServiceRun, WindowMessagesRunOnTheServiceThreadUntilTheStop) {
  std::vector<uint32_t> handled;
  HWND window;
  service_.OnStart = [&](TService&, bool&) {
    startThread_ = std::this_thread::get_id();
    // The handler must run on the thread that ran OnStart, although the messages are posted from
    // another thread.
    window = AllocateHWnd([&](TMessage& message) {
      EXPECT_EQ(std::this_thread::get_id(), startThread_);
      handled.push_back(message.Msg);
      if (message.Msg == 1026) ::kill(::getpid(), SIGTERM);
    });
    std::thread([window] {
      PostMessage(window, 1025);
      PostMessage(window, 1026);
    }).detach();
  };
  service_.OnStop = [&](TService&, bool&) {
    ++stops_;
    DeallocateHWnd(window);
  };
  EXPECT_EQ(service_.Run({}), 0);
  EXPECT_EQ(handled, (std::vector<uint32_t>{1025, 1026}));
  EXPECT_EQ(stops_, 1);
  // Once the window is freed in OnStop, posting to it fails.
  EXPECT_FALSE(PostMessage(window, 1025));
}

TEST_F(ServiceRun, StartThatRaisesIsLoggedAndEndsTheService) {
  service_.OnStart = [](TService&, bool&) { throw Exception("Access denied"); };
  // An exception from OnStart gives exit code 1 and one entry of kind 0 with the text prefixed
  // "Service failed on start: "; OnStop is not called.
  EXPECT_EQ(service_.Run({}), 1);
  EXPECT_EQ(stops_, 0);
  EXPECT_EQ(Events(),
            std::vector<std::string>{"KALVEXTESTSVC|0|Service failed on start: Access denied"});
}

TEST_F(ServiceRun, RefusedStartEndsTheServiceWithoutLogging) {
  // Setting started to false also gives exit code 1, but logs nothing.
  service_.OnStart = [](TService&, bool& started) { started = false; };
  EXPECT_EQ(service_.Run({}), 1);
  EXPECT_EQ(stops_, 0);
  EXPECT_TRUE(Events().empty());
}

TEST_F(ServiceRun, RefusedStopKeepsTheServiceRunningUntilTheNextStop) {
  service_.OnStart = [](TService&, bool&) { ::kill(::getpid(), SIGTERM); };
  service_.OnStop = [this](TService& sender, bool& stopped) {
    // The first stop is refused while the status is running, and it raises the signal again; the
    // second is accepted, so OnStop runs twice.
    stopped = ++stops_ > 1;
    if (!stopped) {
      EXPECT_EQ(sender.Status(), TServiceStatus::csRunning);
      ::kill(::getpid(), SIGTERM);
    }
  };
  EXPECT_EQ(service_.Run({}), 0);
  EXPECT_EQ(stops_, 2);
}

TEST_F(ServiceRun, StopThenShutdownReleasesOnce) {
  int shutdowns = 0;
  service_.OnShutdown = [&](TService&) { ++shutdowns; };
  service_.OnStart = [](TService& sender, bool&) {
    // Stop comes first, so the following Shutdown runs no shutdown handler, and the later signal
    // gives no second stop.
    sender.Stop();
    sender.Shutdown();
    ::kill(::getpid(), SIGTERM);
  };
  EXPECT_EQ(service_.Run({}), 0);
  EXPECT_EQ(stops_, 1);
  EXPECT_EQ(shutdowns, 0);
}

TEST_F(ServiceRun, ShutdownRunsTheShutdownHandler) {
  int shutdowns = 0;
  service_.OnShutdown = [&](TService&) { ++shutdowns; };
  // Shutdown on its own ends Run with 0 and runs only OnShutdown.
  service_.OnStart = [](TService& sender, bool&) { sender.Shutdown(); };
  EXPECT_EQ(service_.Run({}), 0);
  EXPECT_EQ(shutdowns, 1);
  EXPECT_EQ(stops_, 0);
}

TEST_F(ServiceRun, ErrorInAMessageIsLoggedAndTheServiceGoesOn) {
  HWND window;
  int handled = 0;
  service_.OnStart = [&](TService&, bool&) {
    window = AllocateHWnd([&](TMessage&) {
      // The first message throws; the entry is logged with the prefix "Service failed on execute:
      // " and the second message is still handled.
      if (++handled == 1) throw Exception("Drive list broken");
      ::kill(::getpid(), SIGTERM);
    });
    PostMessage(window, 1026);
    PostMessage(window, 1026);
  };
  EXPECT_EQ(service_.Run({}), 0);
  EXPECT_EQ(handled, 2);
  EXPECT_EQ(Events(), std::vector<std::string>{
                          "KALVEXTESTSVC|0|Service failed on execute: Drive list broken"});
  DeallocateHWnd(window);
}

}  // namespace
}  // namespace kalvex
