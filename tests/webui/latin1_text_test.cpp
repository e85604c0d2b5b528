// Text answers in ISO-8859-1.

#include "webui/latin1_text.h"

#include <gtest/gtest.h>

namespace kalvex {
namespace {

TEST(Latin1Text, OneBytePerCharacterAndReferencesBeyond) {
  struct Case {
    std::string utf8;
    std::string html, plain;
  } cases[] = {
      {"plain <b>", "plain <b>", "plain <b>"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xFC\xDF"
       "e",
       "Gr\xFC\xDF"
       "e"},
      {"\xC3\xBF", "\xFF", "\xFF"},            // U+00FF, the last that fits
      {"\xC4\x80", "&#256;", "?"},             // U+0100
      {"5 \xE2\x82\xAC", "5 &#8364;", "5 ?"},  // euro sign
      {"\xF0\x9F\x98\x80", "&#128512;", "?"},  // beyond U+FFFF: one reference
      {"a\xFF"
       "b",
       "a&#65533;b", "a?b"},          // malformed byte
      {"\xC3", "&#65533;", "?"},      // cut sequence
      {"\xC0\xAF", "&#65533;", "?"},  // overlong "/"
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.html, Utf8ToLatin1(c.utf8, true)) << c.utf8;
    EXPECT_EQ(c.plain, Utf8ToLatin1(c.utf8, false)) << c.utf8;
  }
}

}  // namespace
}  // namespace kalvex
