/*
 * Exercises the file-name helpers in a scratch folder per test. GetUniqueFileName returns the name
 * itself while no file has it; otherwise it inserts "(n)" before the extension and counts up past
 * numbers already taken, and a directory of that name does not count as taken. CreateTempFileName
 * gives distinct names that start with the prefix and are not created, and GetTempDir ends in a
 * slash. ExpandLongPathName makes a path absolute and resolves "." and "..", even through folders
 * that do not exist.
 */
#include "webui/temp_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kalvex {
namespace {

namespace fs = std::filesystem;

class TempFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("kalvex_unique_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(TempFiles, UniqueNameCountsUpPastExistingFiles) {
  EXPECT_EQ(Path("x.html"), GetUniqueFileName(Path("x.html")));
  Touch("x.html");
  Touch("x(1).html");
  EXPECT_EQ(Path("x(2).html"), GetUniqueFileName(Path("x.html")));
}

TEST_F(TempFiles, DirectoryOfThatNameIsNoFile) {
  fs::create_directory(dir_ / "d.html");
  EXPECT_EQ(Path("d.html"), GetUniqueFileName(Path("d.html")));
}

TEST_F(TempFiles, TempFileNameIsNewAndLeftUncreated) {
  std::string a = CreateTempFileName(dir_.string(), "pre");
  std::string b = CreateTempFileName(dir_.string(), "pre");
  EXPECT_NE(a, b);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(0u, fs::path(a).filename().string().find("pre"));
  EXPECT_EQ('/', GetTempDir().back());
}

TEST_F(TempFiles, ExpandLongPathNameMakesAbsoluteAndKeepsMissingRest) {
  Touch("a.txt");
  EXPECT_EQ(Path("a.txt"), ExpandLongPathName(Path("a.txt")));
  EXPECT_EQ(Path("missing/deeper/b.txt"), ExpandLongPathName(Path("missing/deeper/b.txt")));
  EXPECT_EQ((fs::current_path() / "rel.txt").string(), ExpandLongPathName("rel.txt"));
  EXPECT_EQ(Path("a.txt"), ExpandLongPathName(Path("missing/../a.txt")));
  EXPECT_EQ(Path("a.txt"), ExpandLongPathName(dir_.string() + "/./a.txt"));
}

}  // namespace
}  // namespace kalvex
