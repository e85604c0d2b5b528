/*
 * Tests the logind-based shutdown and restart against a fake command runner that records each argv
 * and returns scripted exit codes, and tests RunCommandAndWait against real programs. A shutdown
 * is expected to issue two busctl calls in order: first the wall message, then the scheduled
 * power-off. It falls back to the shutdown command only when logind refuses the schedule.
 */
#include "platform/system/system_shutdown.h"

#include <gtest/gtest.h>

#include <chrono>

namespace kalvex {
namespace {

// Records every command instead of running it; the answers are scripted.
struct RecordingRunner {
  std::vector<std::vector<std::string>> commands;
  std::vector<int> results;  // one per command; 0 when the list runs out

  // The lambda captures this, so the RecordingRunner must outlive any object given the runner;
  // each test declares it first. The n-th command gets results[n-1], or 0 past the end: with
  // results {0, 1}, a third command gets 0.
  LogindSystemShutdown::CommandRunner Runner() {
    return [this](const std::vector<std::string>& argv) {
      commands.push_back(argv);
      return commands.size() <= results.size() ? results[commands.size() - 1] : 0;
    };
  }
};

const std::vector<std::string> kManager = {"busctl", "call", "org.freedesktop.login1",
                                           "/org/freedesktop/login1",
                                           "org.freedesktop.login1.Manager"};

// Builds a full busctl argv: the fixed manager prefix followed by the method name, its signature
// and its arguments.
std::vector<std::string> Call(std::vector<std::string> rest) {
  std::vector<std::string> argv = kManager;
  argv.insert(argv.end(), rest.begin(), rest.end());
  return argv;
}

uint64_t NowMicroseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

TEST(LogindSystemShutdown, SchedulesPowerOffWithTheMessageAfterTheDelay) {
  RecordingRunner runner;
  LogindSystemShutdown shutdown(runner.Runner());
  // The scheduled time is absolute microseconds since the epoch, so it is bracketed by clock
  // readings taken around the call. A 30 s delay must land between before + 30,000,000 and after +
  // 30,000,000.
  const uint64_t before = NowMicroseconds();
  EXPECT_TRUE(shutdown.InitiateShutdown("Alarm raised", 30, true, false));
  const uint64_t after = NowMicroseconds();
  ASSERT_EQ(runner.commands.size(), 2u);
  EXPECT_EQ(runner.commands[0], Call({"SetWallMessage", "sb", "Alarm raised", "true"}));
  const std::vector<std::string>& schedule = runner.commands[1];
  ASSERT_EQ(schedule.size(), kManager.size() + 4);
  EXPECT_EQ(std::vector<std::string>(schedule.begin(), schedule.end() - 1),
            Call({"ScheduleShutdown", "st", "poweroff"}));
  const uint64_t when = std::stoull(schedule.back());
  EXPECT_GE(when, before + 30'000'000);
  EXPECT_LE(when, after + 30'000'000);
}

TEST(LogindSystemShutdown, FallsBackToTheShutdownCommandInWholeMinutes) {
  struct Case {
    int delay;
    bool reboot;
    int fallbackResult;
    std::vector<std::string> fallback;
    bool accepted;
  };
  // Delays are rounded up to whole minutes for the shutdown command: 30 s gives +1, 0 gives +0 and
  // 61 gives +2. A reboot picks -r, otherwise -P, and the call's result follows the fallback's
  // exit status.
  const Case cases[] = {
      {30, false, 0, {"shutdown", "-P", "+1", "msg"}, true},
      {0, true, 0, {"shutdown", "-r", "+0", "msg"}, true},
      {61, false, 1, {"shutdown", "-P", "+2", "msg"}, false},
  };
  for (const Case& c : cases) {
    RecordingRunner runner;
    // The wall message succeeds, ScheduleShutdown fails with 1, and the third command, the
    // fallback, gets the case's result.
    runner.results = {0, 1, c.fallbackResult};  // logind refuses the schedule
    LogindSystemShutdown shutdown(runner.Runner());
    EXPECT_EQ(shutdown.InitiateShutdown("msg", c.delay, true, c.reboot), c.accepted);
    ASSERT_EQ(runner.commands.size(), 3u);
    EXPECT_EQ(runner.commands[2], c.fallback);
  }
}

TEST(RunCommandAndWait, GivesTheExitStatus) {
  EXPECT_EQ(RunCommandAndWait({"/bin/sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(RunCommandAndWait({"true"}), 0);
  // A program that cannot be started and an empty argv both give -1.
  EXPECT_EQ(RunCommandAndWait({"/no/such/program"}), -1);
  EXPECT_EQ(RunCommandAndWait({}), -1);
}

// A restart is one request, now: no wall message and no schedule.
TEST(LogindSystemRestart, AsksLogindToRebootAtOnce) {
  // The single Reboot call is sent either way; Restart reports success only for exit status 0.
  for (int result : {0, 1}) {
    RecordingRunner runner;
    runner.results = {result};
    LogindSystemRestart restart(runner.Runner());
    EXPECT_EQ(restart.Restart(), result == 0);
    EXPECT_EQ(runner.commands, std::vector<std::vector<std::string>>{Call({"Reboot", "b", "true"})});
  }
}

}  // namespace
}  // namespace kalvex
