// The shell's open verb hands its target over as one argument.

#include "platform/shell/shell_execute.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/temp_folder.h"

namespace kalvex {
namespace {

// Records the command line instead of starting anything, so a test can split it back into words.
// StartAsUser is unused here and returns false.
class Recorder : public ProcessStarter {
 public:
  bool StartDirect(std::string_view commandLine) override {
    line = commandLine;
    return true;
  }
  bool StartAsUser(const TerminalSession&, std::string_view) override { return false; }
  std::string line;
};

TEST(ShellOpen, TargetIsOneWordWhateverItHolds) {
  // Each target holds characters that shell quoting treats specially: &, ', %, ", $, backticks and
  // a trailing backslash.
  const char* targets[] = {"https://example.org/?a=1&b=2", "it's 100% \"so\"", "$HOME `x` \\"};
  for (const char* target : targets) {
    Recorder starter;
    EXPECT_TRUE(ShellOpen(target, starter));
    auto words = SplitCommandLine(starter.line);
    ASSERT_TRUE(words.has_value()) << target;
    // Splitting the recorded line must give exactly the opener and the unchanged target as a
    // single second word.
    EXPECT_EQ(*words, (std::vector<std::string>{"xdg-open", target}));
  }
}

TEST(ShellOpen, RunsTheOpenerWithTheTarget) {
  test::TempFolder folder;
  // The script writes its first argument to a file named after its own path plus ".out".
  const std::string opener = folder.Put("opener", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.out\"\n");
  chmod(opener.c_str(), 0755);
  PosixProcessStarter starter;
  ASSERT_TRUE(ShellOpen("https://example.org/?x=1&y=2", starter, opener));
  std::string written;
  // The opener runs in a separate process, so the test polls for its output up to 400 times at 10
  // ms, about 4 seconds.
  for (int i = 0; i < 400 && written.empty(); ++i) {
    std::ifstream in(opener + ".out");
    std::stringstream text;
    text << in.rdbuf();
    written = text.str();
    if (written.empty()) usleep(10000);
  }
  EXPECT_EQ(written, "https://example.org/?x=1&y=2");
}

TEST(ShellOpen, MissingOpenerIsReported) {
  PosixProcessStarter starter;
  // A missing opener makes ShellOpen return false.
  EXPECT_FALSE(ShellOpen("https://example.org/", starter, "/nonexistent/opener"));
}

}  // namespace
}  // namespace kalvex
