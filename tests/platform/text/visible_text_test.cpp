#include "platform/text/visible_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace kalvex {
namespace {

TEST(VisibleText, EveryControlCharacterIsShownOnOneLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"EVIL\x1b]0;pwned\a\x1b[2J", "EVIL^[]0;pwned^G^[[2J"},
      {"two\r\nlines\ttab", "two^M^Jlines^Itab"},
      {"c1 \xC2\x9B"
       "x",
       "c1 ?x"},
      {"Grüße 2.5\" HDD", "Grüße 2.5\" HDD"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(VisibleText(in), out) << in;
}

TEST(VisibleText, DirectionControlsAreShownAndReorderNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {"SSD \xE2\x80\xAE"
       "DTS 2TB",
       "SSD ?DTS 2TB"},  // U+202E right-to-left override
      {"a\xE2\x80\x8E"
       "b\xE2\x80\x8F"
       "c",
       "a?b?c"},  // U+200E, U+200F marks
      {"a\xD8\x9C"
       "b",
       "a?b"},                                                       // U+061C Arabic letter mark
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "????"},  // U+202A to U+202D
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "????"},  // U+2066 to U+2069
      // Neighbours that are no direction controls stay.
      {"\xE2\x80\x93 \xE2\x80\xAF \xE2\x81\xA5 \xE2\x81\xAA \xD8\x9B \xE2\x80\x8D",
       "\xE2\x80\x93 \xE2\x80\xAF \xE2\x81\xA5 \xE2\x81\xAA \xD8\x9B \xE2\x80\x8D"},
      // A control cut off at the end of the text is kept as it is.
      {"end\xE2\x80", "end\xE2\x80"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(VisibleText(in), out) << in;
}

TEST(VisibleText, TabsStayWhenAsked) { EXPECT_EQ(VisibleText("a\tb\x1b", true), "a\tb^["); }

TEST(VisibleLines, LinesStayLinesAndOnlyTheCrOfCrLfGoes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"one", "one"},
      {"a\nb", "a|b"},
      {"a\r\nb\r\n", "a|b|"},
      {"lone\rreturn", "lone^Mreturn"},
      {"last\r", "last^M"},
      {"\x1b[2J\n\xE2\x80\xAEx", "^[[2J|?x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(VisibleLines(in, "|"), out) << in;
  EXPECT_EQ(VisibleLines("a\tb\nc", "\r\n", true), "a\tb\r\nc");
  EXPECT_EQ(VisibleLines("a\tb", "\n"), "a^Ib");
}

}  // namespace
}  // namespace kalvex
