#include "platform/text/text_compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvex {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

TEST(TextCompare, CompareTextFoldsOnlyAsciiLetters) {
  struct Case {
    std::string a, b;
    int sign;
  };
  const std::vector<Case> cases = {
      {"Transparent", "transparent", 0},
      {"", "", 0},
      {"abc", "ABD", -1},
      {"AZ", "A_B", -1},      // '_' sorts after every capital letter
      {"alpha", "Beta", -1},  // folded, so 'A' < 'B' despite the lower-case code
      {"Zeta", "beta", 1},
      {"ab", "abc", -1},  // a prefix is smaller
      {"abc", "ab", 1},
      {"\xC3\xA4", "\xC3\x84", 1},  // a-umlaut and A-umlaut are different letters here
      {"[", "a", 1},                // '[' (0x5B) lies above 'A' once 'a' is folded
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(CompareText(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(SameText(c.a, c.b), c.sign == 0) << c.a << " vs " << c.b;
  }
}

TEST(TextCompare, CaseMappingLeavesNonAsciiAlone) {
  EXPECT_EQ(UpperCase("boolean \xC3\xA4 x1_z"), "BOOLEAN \xC3\xA4 X1_Z");
  EXPECT_EQ(LowerCase("Boolean \xC3\x84 X1_Z"), "boolean \xC3\x84 x1_z");
}

TEST(TextCompare, TrimRemovesBlanksAndControls) {
  struct Case {
    std::string in, both, left, right;
  };
  const std::vector<Case> cases = {
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\t\r\n x\x01", "x", "x\x01", "\t\r\n x"},
      {std::string("\0a\0", 3), "a", std::string("a\0", 2), std::string("\0a", 2)},
      {"    ", "", "", ""},
      {"", "", "", ""},
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Trim(c.in), c.both);
    EXPECT_EQ(TrimLeft(c.in), c.left);
    EXPECT_EQ(TrimRight(c.in), c.right);
  }
}

}  // namespace
}  // namespace kalvex
