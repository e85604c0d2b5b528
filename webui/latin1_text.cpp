#include "webui/latin1_text.h"

namespace kalvex {

namespace {

// The code point of the UTF-8 sequence at `i` (advancing `i`); U+FFFD for a malformed one.
char32_t NextCodePoint(std::string_view text, size_t& i) {
  unsigned char lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra = (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
  if (extra < 0) return 0xFFFD;
  char32_t c = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
  }
  static const char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0xFFFD;
  return c;
}

}  // namespace

std::string Utf8ToLatin1(std::string_view text, bool html) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    size_t run = i;  // ASCII is the same in both: copied a run at a time
    while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) ++run;
    out.append(text, i, run - i);
    if (run == text.size()) break;
    i = run;
    char32_t c = NextCodePoint(text, i);
    if (c <= 0xFF)
      out += static_cast<char>(c);
    else if (html)
      out += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
    else
      out += '?';
  }
  return out;
}

}  // namespace kalvex
