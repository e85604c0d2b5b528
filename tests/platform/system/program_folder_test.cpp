/*
 * Checks that the running program is reported as an absolute path to this test binary, and that
 * its folder is that path's direct parent with a trailing slash.
 */
#include "platform/system/program_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace kalvex {
namespace {

TEST(ProgramFolder, PathIsTheRunningExecutable) {
  const std::string path = ProgramPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
  EXPECT_EQ(std::filesystem::path(path).filename(), "platform_program_folder_test");
}

TEST(ProgramFolder, FolderHoldsThePathAndEndsWithSlash) {
  const std::string folder = ProgramFolder();
  const std::string path = ProgramPath();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // rfind at position 0 tests that the path starts with the folder; the next check allows no slash
  // after it.
  EXPECT_EQ(path.rfind(folder, 0), 0u);
  EXPECT_EQ(path.find('/', folder.size()), std::string::npos);
}

}  // namespace
}  // namespace kalvex
