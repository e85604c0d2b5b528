/*
 * Converts text between UTF-8, UTF-16 and Windows-1252. DecodeUtf8 is the shared reader that every
 * UTF-8 input is stepped through one code point at a time, and AppendUtf8 is the shared writer.
 * kAnsiHigh is the single table for bytes 0x80 to 0x9F, searched when encoding to Windows-1252 and
 * indexed when decoding, while bytes 0xA0 to 0xFF equal their code points. Malformed UTF-8 yields
 * U+FFFD in UTF-16, '?' in Utf8ToAnsi and its raw bytes in Utf8ToAnsiOrUtf8.
 */
#include "platform/text/text_convert.h"

#include <array>

namespace kalvex {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 bytes 0x80..0x9F; the five unassigned ones map onto the C1 controls.
constexpr std::array<char16_t, 32> kAnsiHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Decodes one code point at pos and advances; malformed input yields U+FFFD and skips
// the bytes that cannot start a new sequence.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  // Requires pos < text.size(); every caller loops only while bytes remain.
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80) return lead;
  // Count of continuation bytes, the lead's payload bits and the least value that
  // needs this length (shorter forms are overlong).
  struct Form {
    int extra;
    char32_t mask, min;
  };
  Form form{};
  if (lead >= 0xC2 && lead <= 0xDF) {
    form = {1, 0x1F, 0x80};
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    form = {2, 0x0F, 0x800};
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    form = {3, 0x07, 0x10000};
  } else {
    // Continuation bytes, C0, C1 and F5 and up cannot lead a sequence; only this one byte is
    // consumed.
    return kReplacement;
  }
  const int extra = form.extra;
  const char32_t min = form.min;
  char32_t cp = lead & form.mask;
  for (int i = 0; i < extra; ++i) {
    if (pos >= text.size()) return kReplacement;
    const auto next = static_cast<unsigned char>(text[pos]);
    // pos stays on the offending byte, so the next call reads it as a new lead.
    if ((next & 0xC0) != 0x80) return kReplacement;
    cp = (cp << 6) | (next & 0x3F);
    ++pos;
  }
  // For example, E0 80 80 decodes to 0, which is below 0x800, so all three bytes become one
  // U+FFFD; likewise ED A0 80 is the surrogate D800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

// Picks the length from cp's range; for example, U+00E9 becomes C3 A9 (0xC0 | 3, then 0x80 |
// 0x29).
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// False for a character Windows-1252 cannot hold.
bool TryCodePointToAnsi(char32_t cp, char& byte) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    byte = static_cast<char>(cp);
    return true;
  }
  // Code points 0x80 to 0x9F other than the five C1 entries in the table find no byte.
  for (size_t i = 0; i < kAnsiHigh.size(); ++i) {
    if (kAnsiHigh[i] == cp) {
      byte = static_cast<char>(0x80 + i);
      return true;
    }
  }
  return false;
}

char CodePointToAnsi(char32_t cp) {
  char byte = '?';
  return TryCodePointToAnsi(cp, byte) ? byte : '?';
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = DecodeUtf8(text, pos);
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      // For example, U+1F600: 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF = 0x200 gives
      // DE00.
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string Utf8ToAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) out += CodePointToAnsi(DecodeUtf8(text, pos));
  return out;
}

std::string Utf8ToAnsiOrUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    char byte = 0;
    if (TryCodePointToAnsi(DecodeUtf8(text, pos), byte))
      out += byte;
    else
      out.append(text.substr(start, pos - start));
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    // U+FFFD itself is three bytes; a malformed sequence yields it from fewer or other bytes.
    if (DecodeUtf8(text, pos) == kReplacement && text.substr(start, pos - start) != "\xEF\xBF\xBD")
      return false;
  }
  return true;
}

std::string AnsiToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  size_t pos = 0;
  while (pos < bytes.size()) {
    // Runs of ASCII, most of any text, are copied in one step.
    size_t end = pos;
    while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80) ++end;
    out.append(bytes.substr(pos, end - pos));
    if (end == bytes.size()) break;
    const auto b = static_cast<unsigned char>(bytes[end]);
    // Bytes 0xA0 and above are Latin-1 and equal their code point; byte 0x80, for example, gives
    // U+20AC, written as E2 82 AC.
    AppendUtf8(out, b <= 0x9F ? char32_t{kAnsiHigh[b - 0x80]} : char32_t{b});
    pos = end + 1;
  }
  return out;
}

}  // namespace kalvex
