/*
 * Derives the program's file name, folder and data folder once from the running executable's path
 * and keeps them in one static record, which the testing hook replaces whole.
 */
#include "desktop/program_paths.h"

#include "platform/system/program_folder.h"

namespace kalvex {
namespace {

struct ProgramPaths {
  std::string fileName;
  std::string exePath;
  std::string dataPath;
};

ProgramPaths PathsOf(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  // A path with no '/' gives "./"; "/opt/k/kalvex" gives folder "/opt/k/" and data folder
  // "/opt/k/Data/".
  std::string folder = slash == std::string::npos ? "./" : fileName.substr(0, slash + 1);
  return {fileName, folder, folder + "Data/"};
}

ProgramPaths& Paths() {
  static ProgramPaths paths = PathsOf(ProgramPath());
  return paths;
}

}  // namespace

const std::string& ProgramFileName() { return Paths().fileName; }

const std::string& ExePath() { return Paths().exePath; }

const std::string& DataPath() { return Paths().dataPath; }

void SetProgramFileNameForTesting(const std::string& fileName) {
  Paths() = PathsOf(fileName.empty() ? ProgramPath() : fileName);
}

}  // namespace kalvex
