#include "platform/text/text_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvex {
namespace {

TEST(TextConvert, EveryAnsiByteSurvivesTheRoundTrip) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(byte)), byte) << "byte " << b;
  }
}

TEST(TextConvert, AnsiBytesMapToWindowsCharacters) {
  struct Case {
    std::string ansi, utf8;
  };
  const std::vector<Case> cases = {
      {"\x80", "\xE2\x82\xAC"},  // euro sign
      {"\x81", "\xC2\x81"},      // unassigned bytes keep their C1 control
      {"\x8D\x8F\x90\x9D", "\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\x8A", "\xC5\xA0"},                        // S with caron
      {"\x93x\x94", "\xE2\x80\x9Cx\xE2\x80\x9D"},  // curly quotes
      {"\x9F", "\xC5\xB8"},                        // Y with diaeresis
      {"\xB0"
       "C",
       "\xC2\xB0"
       "C"},  // degree sign
      {"\xE4\xF6\xFC\xDF", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi);
  }
}

TEST(TextConvert, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToAnsi("a\xE2\x82\xB9"
                       "b"),
            "a?b");                                // rupee sign
  EXPECT_EQ(Utf8ToAnsi("\xF0\x9F\x98\x80"), "?");  // one emoji, one mark
  EXPECT_EQ(Utf8ToAnsi("\xE6\x97\xA5\xE6\x9C\xAC"), "??");
  EXPECT_EQ(Utf8ToAnsi("x\xC2\x80y"), "x?y");  // U+0080 has no byte
}

TEST(TextConvert, Utf16RoundTripIncludingSurrogatePairs) {
  const std::string text = "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, (std::u16string{u'A', 0x00E4, 0x20AC, 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(TextConvert, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const std::vector<Case> cases = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},  // truncated at the end
      {"\xE2\x82"
       "A",
       u"\uFFFDA"},                     // truncated before an ASCII letter
      {"\xC0\xAF", u"\uFFFD\uFFFD"},    // overlong lead byte, stray continuation
      {"\xED\xA0\x80", u"\uFFFD"},      // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD"},  // beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', 0xD800, u'y'}), "x\xEF\xBF\xBDy");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\xEF\xBF\xBD");
}

TEST(TextConvert, ValidUtf8AndAnsiWithUtf8ForTheRest) {
  const struct {
    std::string text;
    bool valid;
  } validity[] = {
      {"", true},
      {"plain", true},
      {"\xEF\xBF\xBD", true},  // U+FFFD itself
      {"\xC3\xA4", true},
      {"\xC3", false},
      {"\xC0\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"a\xFF", false},
  };
  for (const auto& c : validity) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
  // a-umlaut and the euro sign have Windows-1252 bytes; Zhe and the emoji keep UTF-8.
  EXPECT_EQ(Utf8ToAnsiOrUtf8("\xC3\xA4\xE2\x82\xAC\xD0\x96?\xF0\x9F\x98\x80"),
            "\xE4\x80\xD0\x96?\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace kalvex
