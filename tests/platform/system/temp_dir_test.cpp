/*
 * Checks that GetTempDir reads TMPDIR, gives /tmp/ when it is unset, and ends the folder with
 * exactly one slash.
 */
#include "platform/system/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace kalvex {
namespace {

class TempDirFromEnvironment : public ::testing::Test {
 protected:
  // TMPDIR is process-wide, so its value is saved here and put back in TearDown; an empty saved
  // value is restored as unset.
  void SetUp() override {
    const char* old = getenv("TMPDIR");
    if (old != nullptr) saved_ = old;
  }
  void TearDown() override {
    if (saved_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", saved_.c_str(), 1);
  }
  std::string saved_;
};

TEST_F(TempDirFromEnvironment, FolderAlwaysEndsWithOneSlash) {
  struct Case {
    const char* tmpdir;  // nullptr: unset
    const char* expected;
  };
  const Case cases[] = {{nullptr, "/tmp/"}, {"/var/tmp", "/var/tmp/"}, {"/var/tmp/", "/var/tmp/"}};
  for (const Case& c : cases) {
    if (c.tmpdir == nullptr)
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", c.tmpdir, 1);
    EXPECT_EQ(c.expected, GetTempDir()) << (c.tmpdir ? c.tmpdir : "(unset)");
  }
}

}  // namespace
}  // namespace kalvex
