/*
 * Rewrites text for display. HiddenControlLength finds the multi-byte controls, which are shown as
 * '?', other controls get caret notation, and VisibleLines does this line by line, rejoining the
 * lines with a chosen break.
 */
#include "platform/text/visible_text.h"

namespace kalvex {

namespace {

// The UTF-8 length of the C1 control character or direction control at the start of
// `text`; 0 when none starts there.
size_t HiddenControlLength(std::string_view text) {
  // Reads past the end as 0, so a sequence cut off at the end matches nothing.
  auto byte = [&](size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
  if (byte(0) == 0xC2 && byte(1) >= 0x80 && byte(1) < 0xA0) return 2;  // C1
  if (byte(0) == 0xD8 && byte(1) == 0x9C) return 2;                    // U+061C
  if (byte(0) != 0xE2) return 0;
  const unsigned char second = byte(1), third = byte(2);
  if (second == 0x80 && (third == 0x8E || third == 0x8F)) return 3;  // U+200E, U+200F
  if (second == 0x80 && third >= 0xAA && third <= 0xAE) return 3;    // U+202A to U+202E
  if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;    // U+2066 to U+2069
  return 0;
}

}  // namespace

std::string VisibleText(std::string_view text, bool keepTabs) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Tested first, since the C1 lead byte 0xC2 would otherwise pass as printable; i then skips
    // the sequence's remaining bytes.
    if (const size_t hidden = HiddenControlLength(text.substr(i))) {
      out += '?';
      i += hidden - 1;
    } else if (c >= 32 && c != 127) {
      out.push_back(static_cast<char>(c));
    } else if (keepTabs && c == '\t') {
      out.push_back('\t');
    } else {
      out += '^';
      // Flipping bit 6 gives the caret letter: LF 0x0A shows as "^J", NUL as "^@" and DEL as "^?".
      out.push_back(static_cast<char>(c ^ 0x40));
    }
  }
  return out;
}

std::string VisibleLines(std::string_view text, std::string_view lineBreak, bool keepTabs) {
  std::string out;
  for (size_t from = 0;;) {
    const size_t end = text.find('\n', from);
    if (end == std::string_view::npos) return out + VisibleText(text.substr(from), keepTabs);
    std::string_view line = text.substr(from, end - from);
    // Only a CR right before the LF is dropped; a trailing LF makes the output end with lineBreak
    // followed by an empty last line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out += VisibleText(line, keepTabs);
    out += lineBreak;
    from = end + 1;
  }
}

}  // namespace kalvex
