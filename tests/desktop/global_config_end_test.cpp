// A change made while the program runs is in the registry after the program ends.

#include <gtest/gtest.h>

#include <string>

#include "desktop/product_constants.h"
#include "desktop_test_support.h"
#include "platform/registry/registry.h"
#include "platform/system/program_folder.h"
#include "tests/fork_support.h"

namespace kalvex {
namespace {

int RunProgram(const std::string& transparenz, const std::string& drives) {
  const std::string program = ProgramFolder() + "desktop_program_end_helper";
  return ExitStatus(Fork([&] {
    execl(program.c_str(), program.c_str(), transparenz.c_str(), drives.c_str(), nullptr);
    return 98;
  }));
}

std::string Stored(const std::string& name) {
  TRegistry reg(HKEY_CURRENT_USER);
  if (!reg.OpenKey(GetProductRegPath(), false) || !reg.ValueExists(name)) return "<none>";
  return reg.ReadString(name);
}

TEST(ProgramEnd, SavesWhatChangedWhileTheProgramRan) {
  test::ScopedDesktopHome home;
  ASSERT_EQ(RunProgram("55", "0,1"), 0);
  EXPECT_EQ(Stored("Transparenz"), "55");
  EXPECT_EQ(Stored("VisibleDrives"), "0,1");
  EXPECT_EQ(Stored("ShowWelcome"), "True");
  ASSERT_EQ(RunProgram("60", "all"), 0);  // the next start loads, the end saves again
  EXPECT_EQ(Stored("Transparenz"), "60");
}

}  // namespace
}  // namespace kalvex
