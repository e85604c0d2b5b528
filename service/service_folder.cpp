#include "service/service_folder.h"

#include <mutex>

#include "platform/system/program_folder.h"

namespace kalvex {
namespace {

std::mutex& FolderMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& FolderOverride() {
  static std::string folder;
  return folder;
}

}  // namespace

std::string ServiceFolder() {
  {
    std::lock_guard<std::mutex> lock(FolderMutex());
    if (!FolderOverride().empty()) return FolderOverride();
  }
  return ProgramFolder();
}

void SetServiceFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(FolderMutex());
  FolderOverride() = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string ServiceProgramFileName() { return ProgramPath(); }

std::string ServiceAttributeDataBase() { return ServiceFolder() + "smartattributes.dat"; }

}  // namespace kalvex
