#include <gtest/gtest.h>

#include "platform/registry/registry_path.h"

namespace kalvex {
namespace {

TEST(RegistryPath, Utf16LengthCountsWhatWindowsStores) {
  struct Case {
    std::string text;
    int units;
  };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA4", 1},              // ä
      {"\xE2\x82\xAC", 1},          // €
      {"\xF0\x9F\x98\x80", 2},      // 😀, a surrogate pair
      {std::string("a\0b", 3), 3},  // NUL is a unit like any other
      {"\xFF", 1},                  // stray byte
      {"\xC3", 1},                  // cut sequence at the end
      {"\xE2\x82"
       "a",
       3},                      // cut sequence: each byte alone, then 'a'
      {"\xC0\xAF", 2},          // overlong '/'
      {"\xED\xA0\x80", 3},      // encoded surrogate
      {"\xF4\x90\x80\x80", 4},  // beyond U+10FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16Length(c.text), c.units) << testing::PrintToString(c.text);
  }
}

TEST(RegistryPath, SplitAndJoin) {
  struct Case {
    const char* path;
    std::optional<KeyPath> names;
  };
  const Case cases[] = {
      {"", KeyPath{}},
      {"\\", KeyPath{}},
      {"A", KeyPath{"A"}},
      {"\\Software\\Orvanta\\", KeyPath{"Software", "Orvanta"}},
      {"a b\\c.d\\{1-2}", KeyPath{"a b", "c.d", "{1-2}"}},
      {"\\\\", std::nullopt},
      {"A\\\\B", std::nullopt},
      {"A\\\\", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitKeyPath(c.path), c.names) << c.path;
    if (c.names) {
      EXPECT_EQ(SplitKeyPath(JoinKeyPath(*c.names)), c.names) << c.path;
    }
  }
}

}  // namespace
}  // namespace kalvex
