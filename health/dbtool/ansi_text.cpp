/*
 * Converts UTF-8 text to Windows-1252 and proves the result by converting it back. When the round
 * trip does not return the original bytes, the text is walked one UTF-8 sequence at a time to find
 * the first sequence that fails on its own. An Exception then names that sequence's code point, or
 * calls it invalid UTF-8, together with its line and column.
 */
#include "health/dbtool/ansi_text.h"

#include <cstdio>

#include "health/dbtool/text_position.h"
#include "platform/base/errors.h"
#include "platform/text/text_convert.h"

namespace kalvex {

namespace {

// Length of the UTF-8 sequence starting at offset: its lead byte and the continuation bytes after
// it.
std::size_t SequenceLength(std::string_view utf8, std::size_t offset) {
  // A stray continuation byte at offset is taken as the lead byte, so the length is at least 1 and
  // the walk always moves forward.
  std::size_t end = offset + 1;
  while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
  return end - offset;
}

bool SurvivesRoundTrip(std::string_view utf8) { return AnsiToUtf8(Utf8ToAnsi(utf8)) == utf8; }

// "U+03A9" for a well-formed character, empty for a malformed sequence.
std::string CodePointName(std::string_view character) {
  if (Utf16ToUtf8(Utf8ToUtf16(character)) != character) return {};
  const std::u16string units = Utf8ToUtf16(character);
  char32_t code = units.empty() ? 0 : units[0];
  // A surrogate pair is joined into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
  // = U+1F600.
  if (units.size() == 2) code = 0x10000 + ((code - 0xD800) << 10) + (units[1] - 0xDC00);
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  return name;
}

[[noreturn]] void RaiseFirstUnrepresentable(std::string_view utf8) {
  for (std::size_t offset = 0; offset < utf8.size();) {
    const std::size_t length = SequenceLength(utf8, offset);
    const std::string_view character = utf8.substr(offset, length);
    if (!SurvivesRoundTrip(character)) {
      const std::string name = CodePointName(character);
      const std::string where = TextPosition(utf8, offset);
      if (name.empty()) throw Exception("invalid UTF-8 at " + where);
      throw Exception("character " + name + " at " + where + " has no Windows-1252 form");
    }
    offset += length;
  }
  throw Exception("the text does not survive the conversion to Windows-1252");
}

}  // namespace

std::string CheckedUtf8ToAnsi(std::string_view utf8) {
  std::string ansi = Utf8ToAnsi(utf8);
  if (AnsiToUtf8(ansi) != utf8) RaiseFirstUnrepresentable(utf8);
  return ansi;
}

}  // namespace kalvex
