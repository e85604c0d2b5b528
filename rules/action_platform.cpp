#include "rules/action_platform.h"

#include <unistd.h>

#include <mutex>

namespace kalvex {

namespace {

std::mutex& PlatformMutex() {
  static std::mutex mutex;
  return mutex;
}

TActionPlatform& InstalledPlatform() {
  static TActionPlatform platform;
  return platform;
}

// The folder of the running executable, with a trailing "/".
std::string RunningProgramFolder() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  const std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

}  // namespace

TActionPlatform CurrentActionPlatform() {
  std::lock_guard<std::mutex> lock(PlatformMutex());
  return InstalledPlatform();
}

void SetActionPlatform(TActionPlatform platform) {
  std::lock_guard<std::mutex> lock(PlatformMutex());
  InstalledPlatform() = std::move(platform);
}

TActionPlatform LinuxActionPlatform() {
  TActionPlatform platform;
  platform.Sessions = std::make_shared<UtmpTerminalSessions>();
  platform.Processes = std::make_shared<PosixProcessStarter>();
  platform.Urls = std::make_shared<CurlUrlRequester>();
  platform.NewSmtpClient = [] { return CreateSocketSmtpClient(); };
  platform.Shutdown = std::make_shared<LogindSystemShutdown>();
  platform.ProgramFolder = RunningProgramFolder();
  return platform;
}

}  // namespace kalvex
