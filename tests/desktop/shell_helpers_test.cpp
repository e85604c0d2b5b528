// Deciding whether a typed path names a program file or a folder.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "desktop/shell_helpers.h"
#include "tests/service/service_test_support.h"

namespace kalvex {
namespace {

// Builds a tree under folder_: an executable bin/kalvextool, a folder named "program.exe", and a
// path with a space. It also points KALVEX_TEST_ROOT at folder_. TearDown restores PATH and the
// working folder.
class ShellHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = folder_.Put("bin/kalvextool", "#!/bin/sh\n");
    chmod(tool_.c_str(), 0755);
    folder_.Put("apps/program.exe/readme", "a folder named like a program");
    folder_.Put("Program Files/App/app", "");
    setenv("KALVEX_TEST_ROOT", folder_.Path().c_str(), 1);
    saved_path_ = getenv("PATH") != nullptr ? getenv("PATH") : "";
    // The missing "/nonexistent" entry comes first, so a PATH search must skip it.
    setenv("PATH", ("/nonexistent:" + folder_.Path() + "bin").c_str(), 1);
    saved_cwd_ = std::filesystem::current_path();
    // The working folder is "apps", so relative names such as "program.exe/readme" are resolved
    // against it.
    std::filesystem::current_path(folder_.Path() + "apps");
  }
  void TearDown() override {
    std::filesystem::current_path(saved_cwd_);
    setenv("PATH", saved_path_.c_str(), 1);
    unsetenv("KALVEX_TEST_ROOT");
  }
  test::TempFolder folder_;
  std::string tool_;
  std::string saved_path_;
  std::filesystem::path saved_cwd_;
};

// Nothing is redirected here: all three calls report false, and both maps return the path
// unchanged.
TEST(Wow64, NoProcessIsRedirectedHere) {
  EXPECT_FALSE(IsWow64());
  EXPECT_FALSE(DisableWow64Redirection());
  EXPECT_FALSE(RevertWow64Redirection());
  EXPECT_EQ(MapToSysNative("/usr/bin/tool"), "/usr/bin/tool");
  EXPECT_EQ(MapToSysWow64("/usr/bin/tool"), "/usr/bin/tool");
}

// The %VAR%, ${VAR} and $VAR forms all expand. A folder gets a trailing slash in resolved even
// though it is reported as not found. A bare name with searching off is looked for only in "apps",
// which has no kalvextool.
TEST_F(ShellHelpers, ProgramFileCases) {
  const std::string root = folder_.Path();
  struct Case {
    std::string path;
    bool search;
    bool found;
    std::string resolved;
  } cases[] = {
      {tool_, false, true, tool_},
      {"%KALVEX_TEST_ROOT%bin/kalvextool", false, true, tool_},
      {"${KALVEX_TEST_ROOT}bin/kalvextool", false, true, tool_},
      {"$KALVEX_TEST_ROOT/Program Files/App/app", false, true, root + "/Program Files/App/app"},
      // A folder is no program, even when its name ends in ".exe".
      {root + "apps/program.exe", true, false, root + "apps/program.exe/"},
      // A bare name: the current folder, then PATH only when searching.
      {"kalvextool", false, false, "kalvextool"},
      {"kalvextool", true, true, tool_},
      {"program.exe/readme", false, true, "program.exe/readme"},
      {"no-such-program", true, false, "no-such-program"},
      // An unknown variable keeps its text and is tested as written.
      {"%KALVEX_NO_SUCH_VAR%/kalvextool", true, false, "%KALVEX_NO_SUCH_VAR%/kalvextool"},
  };
  // resolved starts as "untouched", which shows that every case writes it, including the failing
  // ones.
  for (const Case& c : cases) {
    std::string resolved = "untouched";
    EXPECT_EQ(ResolveProgramFile(c.path, resolved, true, true, c.search), c.found) << c.path;
    EXPECT_EQ(resolved, c.resolved) << c.path;
  }
}

// An empty path returns false before resolved is written.
TEST_F(ShellHelpers, EmptyPathIsNoProgramAndLeavesResolvedAlone) {
  std::string resolved = "untouched";
  EXPECT_FALSE(ResolveProgramFile("", resolved, false, false, true));
  EXPECT_EQ(resolved, "untouched");
}

// The trailing slash is added even when the result is false, whether the path names a file or
// holds an unknown variable that is kept as written.
TEST_F(ShellHelpers, DirectoryGetsItsTrailingSlashAndExpandedVariables) {
  std::string resolved;
  EXPECT_TRUE(ResolveDirectory("%KALVEX_TEST_ROOT%bin", resolved, true, false));
  EXPECT_EQ(resolved, folder_.Path() + "bin/");
  EXPECT_FALSE(ResolveDirectory(tool_, resolved, false, true));
  EXPECT_EQ(resolved, tool_ + "/");
  EXPECT_FALSE(ResolveDirectory("$KALVEX_NO_SUCH_VAR/x", resolved, false, false));
  EXPECT_EQ(resolved, "$KALVEX_NO_SUCH_VAR/x/");
}

}  // namespace
}  // namespace kalvex
