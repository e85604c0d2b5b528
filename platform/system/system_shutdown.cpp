/*
 * Builds busctl command lines for logind's Manager object and hands them to a runner that returns
 * an exit status; the default runner spawns the program and waits for it. A shutdown first sets
 * the wall message, then schedules the shutdown with an absolute realtime timestamp in
 * microseconds. Only when scheduling fails does it fall back to shutdown(8). A restart is a single
 * Reboot call.
 */
#include "platform/system/system_shutdown.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>

extern char** environ;

namespace kalvex {

namespace {

const std::vector<std::string> kLogindCall = {"busctl", "call", "org.freedesktop.login1",
                                              "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager"};

std::vector<std::string> LogindCall(std::vector<std::string> method) {
  std::vector<std::string> argv = kLogindCall;
  argv.insert(argv.end(), method.begin(), method.end());
  return argv;
}

// Microseconds of the realtime clock, the time base of logind's schedule.
uint64_t RealtimeMicrosecondsAfter(int seconds) {
  const auto now = std::chrono::system_clock::now() + std::chrono::seconds(seconds);
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count());
}

}  // namespace

LogindSystemShutdown::LogindSystemShutdown() : runner_(RunCommandAndWait) {}

LogindSystemShutdown::LogindSystemShutdown(CommandRunner runner) : runner_(std::move(runner)) {}

// Applications cannot be kept open on Linux; the flag is part of the Windows request only.
bool LogindSystemShutdown::InitiateShutdown(std::string_view message, int delaySeconds,
                                            bool /*forceAppsClosed*/, bool reboot) {
  // The result is ignored, so the shutdown is still scheduled when the wall message cannot be set.
  runner_(LogindCall({"SetWallMessage", "sb", std::string(message), "true"}));
  const std::string type = reboot ? "reboot" : "poweroff";
  if (runner_(LogindCall({"ScheduleShutdown", "st", type,
                          std::to_string(RealtimeMicrosecondsAfter(delaySeconds))})) == 0)
    return true;
  // Rounds up so that the delay is never shortened. Example: 90 s gives (90 + 59) / 60 = 2
  // minutes, and 0 s gives "+0".
  const int minutes = (delaySeconds + 59) / 60;
  return runner_({"shutdown", reboot ? "-r" : "-P", "+" + std::to_string(minutes),
                  std::string(message)}) == 0;
}

LogindSystemRestart::LogindSystemRestart() : runner_(RunCommandAndWait) {}

LogindSystemRestart::LogindSystemRestart(LogindSystemShutdown::CommandRunner runner)
    : runner_(std::move(runner)) {}

bool LogindSystemRestart::Restart() { return runner_(LogindCall({"Reboot", "b", "true"})) == 0; }

int RunCommandAndWait(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  // A copy, because posix_spawnp takes non-const char pointers into the words.
  std::vector<std::string> words = argv;
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to /dev/null, so busctl's printed reply does not reach this
  // process's output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Every descriptor from 3 up is closed in the child, so it keeps only standard input, the
  // /dev/null output and standard error.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal gives -1, like a failure to start.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kalvex
