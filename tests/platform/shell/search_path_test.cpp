// Finding a bare program name along PATH.

#include "platform/shell/search_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/temp_folder.h"

namespace kalvex {
namespace {

// The fixture saves PATH and restores it in TearDown. "one/tool" is not executable, "two/tool" and
// "three/tool" are, and "one/dir" is a folder with a name that could be mistaken for a program.
class SearchPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // When PATH was unset, TearDown restores it as an empty string.
    saved_ = getenv("PATH") != nullptr ? getenv("PATH") : "";
    chmod(folder_.Put("one/tool", "").c_str(), 0644);  // not executable
    chmod(folder_.Put("two/tool", "").c_str(), 0755);
    chmod(folder_.Put("three/tool", "").c_str(), 0755);
    std::filesystem::create_directories(folder_.Path() + "one/dir");
  }
  void TearDown() override { setenv("PATH", saved_.c_str(), 1); }
  test::TempFolder folder_;
  std::string saved_;
};

TEST_F(SearchPathTest, FirstExecutableFileAlongPathWins) {
  const std::string root = folder_.Path();
  // The missing folder and the non-executable "one/tool" are passed over, and "two" wins because
  // it comes before "three".
  setenv("PATH", (root + "missing:" + root + "one:" + root + "two:" + root + "three").c_str(), 1);
  EXPECT_EQ(SearchPath("tool"), root + "two/tool");
  EXPECT_EQ(SearchPath("dir"), "");
  EXPECT_EQ(SearchPath("nothing"), "");
  EXPECT_EQ(SearchPath(""), "");
  // A name with a folder part is not looked up along PATH and yields "".
  EXPECT_EQ(SearchPath("two/tool"), "");  // a folder part is no bare name
}

TEST_F(SearchPathTest, EmptyEntryIsTheCurrentFolder) {
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(folder_.Path() + "three");
  // Both empty entries, between the colons and after the last one, stand for the current folder,
  // which is "three" here.
  setenv("PATH", "/nonexistent::", 1);
  EXPECT_EQ(SearchPath("tool"), folder_.Path() + "three/tool");
  std::filesystem::current_path(cwd);
}

TEST_F(SearchPathTest, WithoutPathTheSystemDefaultIsSearched) {
  unsetenv("PATH");
  // With PATH unset a default list is searched, and it must contain "sh".
  EXPECT_FALSE(SearchPath("sh").empty());
}

}  // namespace
}  // namespace kalvex
