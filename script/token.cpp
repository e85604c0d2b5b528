/*
 * Gives each token kind its message text and finds the keyword a word spells, ignoring case. Both
 * tables expand the X-macro lists of token.h, so their order follows the Tok enum. Keyword lookup
 * goes through a bucket table built at compile time and keyed by word length and first letter.
 * Only the few keywords in the matching bucket are then compared, character by character.
 */
#include "script/token.h"

#include <array>

#include "platform/text/text_compare.h"

namespace kalvex::script {

std::string_view TokenText(Tok kind) {
  static constexpr std::array<std::string_view, 100> kTexts = {
#define KALVEX_TOKEN_TEXT(name, text) text,
      KALVEX_SCRIPT_SYMBOL_TOKENS(KALVEX_TOKEN_TEXT) KALVEX_SCRIPT_KEYWORD_TOKENS(KALVEX_TOKEN_TEXT)
#undef KALVEX_TOKEN_TEXT
  };
  // Indexed by the enum's number; symbols fill the table first, then keywords, in the same order
  // as Tok.
  return kTexts[static_cast<size_t>(kind)];
}

namespace {

struct Keyword {
  std::string_view text;
  Tok kind;
};

// Every keyword, as the keyword list gives them.
constexpr Keyword kKeywords[] = {
#define KALVEX_KEYWORD_ENTRY(name, text) {text, Tok::name},
    KALVEX_SCRIPT_KEYWORD_TOKENS(KALVEX_KEYWORD_ENTRY)
#undef KALVEX_KEYWORD_ENTRY
};
constexpr size_t kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];
// The length of "procedure", the longest keyword; the buckets are sized to it.
constexpr size_t kLongestKeyword = 9;

// The keywords of each length and first letter: at most kPerBucket of them.
constexpr size_t kPerBucket = 2;
struct KeywordBuckets {
  // entries[n][c] holds the kKeywords indexes of keywords with length n whose first letter is 'a'
  // + c; counts gives how many are stored there.
  uint8_t entries[kLongestKeyword + 1][26][kPerBucket] = {};
  uint8_t counts[kLongestKeyword + 1][26] = {};
  bool fits = true;
  constexpr KeywordBuckets() {
    for (size_t k = 0; k < kKeywordCount; ++k) {
      size_t n = kKeywords[k].text.size();
      int letter = kKeywords[k].text[0] - 'a';
      // A keyword that finds its bucket full clears fits, and the static_assert below then stops
      // the build.
      if (counts[n][letter] == kPerBucket) {
        fits = false;
        continue;
      }
      entries[n][letter][counts[n][letter]++] = static_cast<uint8_t>(k);
    }
  }
};
constexpr KeywordBuckets kBuckets;
static_assert(kBuckets.fits, "more keywords share a length and first letter than a bucket holds");

}  // namespace

Tok KeywordKind(std::string_view word) {
  size_t n = word.size();
  // Words shorter than two letters or longer than the longest keyword return at once as
  // identifiers.
  if (n < 2 || n > kLongestKeyword) return Tok::Identifier;
  // Keywords are lower case; only A..Z fold, as SameText does.
  char first = AsciiLower(word[0]);
  if (first < 'a' || first > 'z') return Tok::Identifier;
  int letter = first - 'a';
  for (size_t b = 0; b < kBuckets.counts[n][letter]; ++b) {
    const Keyword& keyword = kKeywords[kBuckets.entries[n][letter][b]];
    // The bucket already matched the first letter, so the comparison starts at the second. "Then"
    // finds the length-4 't' bucket holding "then" and "type"; "then" matches all three remaining
    // letters.
    size_t i = 1;
    while (i < n && AsciiLower(word[i]) == keyword.text[i]) ++i;
    if (i == n) return keyword.kind;
  }
  return Tok::Identifier;
}

}  // namespace kalvex::script
