#include "script/token.h"

#include <array>

namespace kalvex::script {

std::string_view TokenText(Tok kind) {
  static constexpr std::array<std::string_view, 100> kTexts = {
#define KALVEX_TOKEN_TEXT(name, text) text,
      KALVEX_SCRIPT_SYMBOL_TOKENS(KALVEX_TOKEN_TEXT) KALVEX_SCRIPT_KEYWORD_TOKENS(KALVEX_TOKEN_TEXT)
#undef KALVEX_TOKEN_TEXT
  };
  return kTexts[static_cast<size_t>(kind)];
}

namespace {

struct Keyword {
  std::string_view text;
  Tok kind;
};

// In alphabetical order, as the keyword list is written.
constexpr Keyword kKeywords[] = {
#define KALVEX_KEYWORD_ENTRY(name, text) {text, Tok::name},
    KALVEX_SCRIPT_KEYWORD_TOKENS(KALVEX_KEYWORD_ENTRY)
#undef KALVEX_KEYWORD_ENTRY
};
constexpr size_t kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];
constexpr size_t kLongestKeyword = 9;

// For each letter, the first keyword that begins with it or a later letter.
struct LetterIndex {
  uint8_t first[27] = {};
  constexpr LetterIndex() {
    size_t k = 0;
    for (int letter = 0; letter <= 26; ++letter) {
      while (k < kKeywordCount && kKeywords[k].text[0] - 'a' < letter) ++k;
      first[letter] = static_cast<uint8_t>(k);
    }
  }
};
constexpr LetterIndex kByLetter;

constexpr bool SortedByFirstLetter() {
  for (size_t k = 1; k < kKeywordCount; ++k) {
    if (kKeywords[k].text[0] < kKeywords[k - 1].text[0]) return false;
  }
  return true;
}
static_assert(SortedByFirstLetter(), "keywords must be listed in alphabetical order");

}  // namespace

Tok KeywordKind(std::string_view word) {
  size_t n = word.size();
  if (n < 2 || n > kLongestKeyword) return Tok::Identifier;
  // Keywords are lower case; only A..Z fold, as SameText does.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  char first = lower(word[0]);
  if (first < 'a' || first > 'z') return Tok::Identifier;
  int letter = first - 'a';
  for (size_t k = kByLetter.first[letter]; k < kByLetter.first[letter + 1]; ++k) {
    std::string_view keyword = kKeywords[k].text;
    if (keyword.size() != n) continue;
    size_t i = 1;
    while (i < n && lower(word[i]) == keyword[i]) ++i;
    if (i == n) return kKeywords[k].kind;
  }
  return Tok::Identifier;
}

}  // namespace kalvex::script
