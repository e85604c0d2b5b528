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
  if (word.size() < 2 || word.size() > kLongestKeyword) return Tok::Identifier;
  // Keywords are lower case; only A..Z fold, as SameText does.
  char lower[kLongestKeyword];
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (lower[0] < 'a' || lower[0] > 'z') return Tok::Identifier;
  std::string_view folded(lower, word.size());
  int letter = lower[0] - 'a';
  for (size_t k = kByLetter.first[letter]; k < kByLetter.first[letter + 1]; ++k) {
    if (kKeywords[k].text == folded) return kKeywords[k].kind;
  }
  return Tok::Identifier;
}

}  // namespace kalvex::script
