/*
 * Gives every registry test its own new temporary folder. The system and user hive folders are
 * pointed at subfolders of it through environment variables, but these subfolders are not created
 * here. TearDown restores owner permissions and then removes the whole tree, ignoring errors.
 */
#pragma once
// Gives each registry test fresh hive folders through the environment.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace kalvex {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvexreg-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("KALVEX_SYSTEM_REGISTRY", (root_ / "system").c_str(), 1);
    setenv("KALVEX_USER_REGISTRY", (root_ / "user").c_str(), 1);
  }

  void TearDown() override {
    std::error_code ignored;
    // Owner permissions are added first so that remove_all can enter folders whose permissions a
    // test changed.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root_, ignored);
  }

  std::filesystem::path root_;
};

}  // namespace kalvex
