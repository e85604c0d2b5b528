/*
 * Checks the comma-separated key lists written by ToCommaText and read by FromCommaText, and that
 * a written list reads back unchanged.
 */
#include "rules/comma_text.h"

#include <gtest/gtest.h>

namespace kalvex {
namespace {

using Keys = std::vector<std::string>;

TEST(CommaText, WritesQuotesOnlyWhereAKeyNeedsThem) {
  struct Case {
    Keys keys;
    std::string text;
  };
  // A key is quoted when it is empty or holds a blank, tab, comma or quote, with inner quotes
  // doubled; non-ASCII letters alone need no quotes.
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"WDC_123"}, "WDC_123"},
      {{"A_1", "B_2"}, "A_1,B_2"},
      {{"Samsung SSD_9"}, "\"Samsung SSD_9\""},
      {{"a\"b"}, "\"a\"\"b\""},
      {{"a,b"}, "\"a,b\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"a", "", "b"}, "a,,b"},
      {{"Grüße_1"}, "Grüße_1"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToCommaText(c.keys), c.text) << c.text;
}

TEST(CommaText, ReadsQuotedUnquotedAndBlankSeparatedKeys) {
  struct Case {
    std::string text;
    Keys keys;
  };
  // Unquoted blanks and tabs split keys as commas do, and an unclosed quote runs to the end. Text
  // after a closing quote starts a new key. "a," ends in an empty key but "a, " does not.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"\"\"", {""}},
      {"A_1,B_2", {"A_1", "B_2"}},
      {"\"Samsung SSD_9\"", {"Samsung SSD_9"}},
      {"Samsung SSD_9", {"Samsung", "SSD_9"}},
      {"  A_1 ,  B_2  ", {"A_1", "B_2"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"a, ", {"a"}},
      {"\"unclosed, text", {"unclosed, text"}},
      {"\"a\"b", {"a", "b"}},
      {"x\ty", {"x", "y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FromCommaText(c.text), c.keys) << c.text;
}

TEST(CommaText, WrittenKeysReadBackUnchanged) {
  const Keys keys = {"WDC WD10_ABC", "", "quote\"d", "comma,key", "plain_1", "ä ö_2"};
  EXPECT_EQ(FromCommaText(ToCommaText(keys)), keys);
}

}  // namespace
}  // namespace kalvex
