/*
 * Writes and reads the comma text of a key list. ToCommaText quotes only the keys NeedsQuotes
 * flags. FromCommaText walks the text with one position that the readers advance, taking a quoted
 * or unquoted key, then skipping blanks and at most one comma.
 */
#include "rules/comma_text.h"

namespace kalvex {

namespace {

// Every byte up to space counts, so tabs and line breaks separate keys and force quotes; bytes
// above 127 do not, so UTF-8 text stays unquoted.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool NeedsQuotes(std::string_view key) {
  for (char c : key) {
    if (IsBlankOrControl(c) || c == '"' || c == ',') return true;
  }
  return false;
}

std::string Quoted(std::string_view key) {
  std::string out = "\"";
  for (char c : key) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Reads the quoted key starting at text[pos] == '"'; an unclosed quote runs to the end.
std::string ReadQuoted(std::string_view text, size_t& pos) {
  std::string key;
  ++pos;
  while (pos < text.size()) {
    if (text[pos] == '"') {
      if (pos + 1 < text.size() && text[pos + 1] == '"') {
        key += '"';
        pos += 2;
        continue;
      }
      ++pos;
      break;
    }
    key += text[pos++];
  }
  return key;
}

std::string ReadUnquoted(std::string_view text, size_t& pos) {
  const size_t start = pos;
  while (pos < text.size() && text[pos] != ',' && !IsBlankOrControl(text[pos])) ++pos;
  return std::string(text.substr(start, pos - start));
}

void SkipBlanks(std::string_view text, size_t& pos) {
  while (pos < text.size() && IsBlankOrControl(text[pos])) ++pos;
}

}  // namespace

std::string ToCommaText(const std::vector<std::string>& keys) {
  // A lone empty key would otherwise give empty text, which reads back as no keys at all.
  if (keys.size() == 1 && keys[0].empty()) return "\"\"";
  std::string out;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) out += ',';
    out += NeedsQuotes(keys[i]) ? Quoted(keys[i]) : keys[i];
  }
  return out;
}

std::vector<std::string> FromCommaText(std::string_view text) {
  std::vector<std::string> keys;
  size_t pos = 0;
  SkipBlanks(text, pos);
  while (pos < text.size()) {
    keys.push_back(text[pos] == '"' ? ReadQuoted(text, pos) : ReadUnquoted(text, pos));
    SkipBlanks(text, pos);
    if (pos < text.size() && text[pos] == ',') {
      ++pos;
      // A trailing comma adds one empty key: "a," reads as "a" and "". An empty key between commas
      // comes from ReadUnquoted stopping at once, so "a,,b" gives three keys.
      if (pos == text.size()) keys.emplace_back();
      SkipBlanks(text, pos);
    }
  }
  return keys;
}

}  // namespace kalvex
