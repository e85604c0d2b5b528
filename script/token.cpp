#include "script/token.h"

#include <array>

#include "platform/text_compare.h"

namespace kalvex::script {

std::string_view TokenText(Tok kind) {
  static constexpr std::array<std::string_view, 100> kTexts = {
#define KALVEX_TOKEN_TEXT(name, text) text,
      KALVEX_SCRIPT_SYMBOL_TOKENS(KALVEX_TOKEN_TEXT) KALVEX_SCRIPT_KEYWORD_TOKENS(KALVEX_TOKEN_TEXT)
#undef KALVEX_TOKEN_TEXT
  };
  return kTexts[static_cast<size_t>(kind)];
}

Tok KeywordKind(std::string_view word) {
  struct Keyword {
    std::string_view text;
    Tok kind;
  };
  static constexpr Keyword kKeywords[] = {
#define KALVEX_KEYWORD_ENTRY(name, text) {text, Tok::name},
      KALVEX_SCRIPT_KEYWORD_TOKENS(KALVEX_KEYWORD_ENTRY)
#undef KALVEX_KEYWORD_ENTRY
  };
  if (word.size() < 2 || word.size() > 9) return Tok::Identifier;
  for (const Keyword& k : kKeywords) {
    if (k.text.size() == word.size() && SameText(k.text, word)) return k.kind;
  }
  return Tok::Identifier;
}

}  // namespace kalvex::script
