// Runs every script under cases/ and compares what it prints with the .expected
// file beside it (written text, compiler messages, run-time error).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/script/script_runner.h"

namespace kalvex::test {
namespace {

namespace fs = std::filesystem;

// Cases are found through KALVEX_SOURCE_DIR, so the test does not depend on its working directory.
fs::path CasesDir() { return fs::path(KALVEX_SOURCE_DIR) / "tests/script/cases"; }

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(CasesDir()))
    if (entry.path().extension() == ".pas") names.push_back(entry.path().stem().string());
  // directory_iterator gives no fixed order, so sorting keeps the test instances in a stable
  // order.
  std::sort(names.begin(), names.end());
  return names;
}

class ScriptCase : public ::testing::TestWithParam<std::string> {};

TEST_P(ScriptCase, PrintsExpectedOutput) {
  fs::path script = CasesDir() / (GetParam() + ".pas");
  fs::path expected = CasesDir() / (GetParam() + ".expected");
  // ReadFile on a missing file would give empty text, so the .expected file's existence is checked
  // first.
  ASSERT_TRUE(fs::exists(expected)) << expected;
  EXPECT_EQ(ReadFile(expected), RunScript(ReadFile(script), CasesDir().string()));
}

// Each instance is named by its file stem, so stems must be unique and usable as GoogleTest
// parameter names.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptCase, ::testing::ValuesIn(CaseNames()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace kalvex::test
