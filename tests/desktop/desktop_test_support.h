#pragma once
// Shared pieces of the desktop tests: scratch registry hives, reading a file and a process
// starter that records instead of starting.

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/process_start.h"
#include "tests/service/service_test_support.h"

namespace kalvex::test {

// Scratch hives and a scratch XDG configuration folder for the life of the object.
class ScopedDesktopHome {
 public:
  ScopedDesktopHome() { setenv("XDG_CONFIG_HOME", (folder_.Path() + "config").c_str(), 1); }
  ~ScopedDesktopHome() { unsetenv("XDG_CONFIG_HOME"); }
  const TempFolder& Folder() const { return folder_; }

 private:
  TempFolder folder_;
  ScopedRegistry registry_;
};

// The whole content of a file; empty when it cannot be read.
inline std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RecordingStarter : public ProcessStarter {
 public:
  bool StartDirect(std::string_view commandLine) override {
    started.emplace_back(commandLine);
    return true;
  }
  bool StartAsUser(const TerminalSession&, std::string_view) override { return false; }
  std::vector<std::string> started;
};

}  // namespace kalvex::test
