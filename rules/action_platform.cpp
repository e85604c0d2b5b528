/*
 * Keeps one process-wide set of action facilities behind a mutex. SetActionPlatform replaces the
 * set, and CurrentActionPlatform returns a copy, so a caller keeps its shared facilities even
 * while another thread installs new ones. LinuxActionPlatform only builds a set and installs
 * nothing.
 */
#include "rules/action_platform.h"

#include <mutex>

#include "platform/system/program_folder.h"

namespace kalvex {

namespace {

// Function-local statics are created on first use, so both exist before any call, whatever the
// order of static initialisation across files.
std::mutex& PlatformMutex() {
  static std::mutex mutex;
  return mutex;
}

TActionPlatform& InstalledPlatform() {
  static TActionPlatform platform;
  return platform;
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
  platform.Sessions = CreateLinuxTerminalSessions();
  platform.Processes = std::make_shared<PosixProcessStarter>();
  platform.Urls = std::make_shared<CurlUrlRequester>();
  platform.NewSmtpClient = [] { return CreateSocketSmtpClient(); };
  platform.Shutdown = std::make_shared<LogindSystemShutdown>();
  platform.ProgramFolder = ProgramFolder();
  return platform;
}

}  // namespace kalvex
