/*
 * Resolves the service's folders. The shipped-file folder sits next to the executable and the
 * state folder comes from the environment; both give way to one test override kept under a mutex.
 */
#include "service/service_folder.h"

#include <cstdlib>
#include <mutex>

#include "platform/system/program_folder.h"

namespace kalvex {
namespace {

// Function-local statics, so the mutex and the override exist on first use whatever the
// initialization order.
std::mutex& FolderMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& FolderOverride() {
  static std::string folder;
  return folder;
}

std::string TestingFolder() {
  std::lock_guard<std::mutex> lock(FolderMutex());
  return FolderOverride();
}

}  // namespace

std::string ServiceFolder() {
  const std::string testing = TestingFolder();
  return testing.empty() ? ProgramFolder() : testing;
}

std::string ServiceStateFolder() {
  const std::string testing = TestingFolder();
  if (!testing.empty()) return testing;
  const char* folder = std::getenv("KALVEX_STATE_DIR");
  // Example: KALVEX_STATE_DIR=/srv/kx gives "/srv/kx/"; unset or empty gives "/var/lib/kalvex/".
  const std::string state = folder != nullptr && *folder != '\0' ? folder : "/var/lib/kalvex";
  return state.back() == '/' ? state : state + "/";
}

void SetServiceFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(FolderMutex());
  FolderOverride() = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string ServiceProgramFileName() { return ProgramPath(); }

std::string ServiceAttributeDataBase() { return ServiceFolder() + "smartattributes.dat"; }

}  // namespace kalvex
