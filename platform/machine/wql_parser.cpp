/*
 * Turns WQL text into a WqlQuery by recursive descent. The Parser pulls tokens from the Lexer one
 * at a time and keeps exactly one lookahead token in current_. It consumes SELECT * FROM <class>,
 * then optional conditions after WHERE joined by AND. Keywords are ordinary identifiers compared
 * without regard to case, so "select" and "Select" both work. Every error throws Exception with
 * the "Invalid query: " prefix, mostly with the byte offset where it was found.
 */
#include "platform/machine/wql_parser.h"

#include <charconv>

#include "platform/base/errors.h"

namespace kalvex {
namespace {

enum class TokenKind { Identifier, String, Integer, Star, Equals, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;  // identifier as written, string with escapes resolved, integer digits
  // Byte offset of the token's first character once blanks are skipped; for End it equals the
  // length of the text.
  size_t position = 0;
};

[[noreturn]] void Invalid(const std::string& why) { throw Exception("Invalid query: " + why); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only `word` is folded to upper case, so `keyword` must be passed in upper case for a match:
// "where" matches "WHERE".
bool SameKeyword(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = word[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != keyword[i]) return false;
  }
  return true;
}

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  Token Next() {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
    Token token;
    token.position = pos_;
    if (pos_ >= text_.size()) return token;
    char c = text_[pos_];
    if (IsLetter(c)) return Word(token);
    // A sign is part of a number only when a digit follows at once: "-5" is one Integer token,
    // while "- 5" fails at the "-".
    if (IsDigit(c) ||
        ((c == '-' || c == '+') && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) {
      return Number(token);
    }
    if (c == '"' || c == '\'') return Quoted(token);
    ++pos_;
    if (c == '*') {
      token.kind = TokenKind::Star;
    } else if (c == '=') {
      token.kind = TokenKind::Equals;
    } else {
      Invalid("unexpected \"" + std::string(1, c) + "\" at position " +
              std::to_string(token.position));
    }
    return token;
  }

 private:
  Token Word(Token token) {
    size_t start = pos_;
    while (pos_ < text_.size() && (IsLetter(text_[pos_]) || IsDigit(text_[pos_]))) ++pos_;
    token.kind = TokenKind::Identifier;
    token.text = text_.substr(start, pos_ - start);
    return token;
  }

  Token Number(Token token) {
    // The post-increment steps over the first character, which may be a sign, so the loop only
    // collects the digits that follow.
    size_t start = pos_++;
    while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
    token.kind = TokenKind::Integer;
    token.text = text_.substr(start, pos_ - start);
    return token;
  }

  // Either quote kind opens a string and only the same kind closes it, so "it's" needs no escape.
  // A backslash at the very end leaves the loop and is reported as an unclosed string.
  Token Quoted(Token token) {
    char quote = text_[pos_++];
    token.kind = TokenKind::String;
    while (pos_ < text_.size() && text_[pos_] != quote) {
      char c = text_[pos_++];
      if (c == '\\') {
        if (pos_ >= text_.size()) break;
        c = text_[pos_++];
        if (c != '\\' && c != '"' && c != '\'') {
          Invalid("unknown escape \"\\" + std::string(1, c) + "\" in a string");
        }
      }
      token.text += c;
    }
    if (pos_ >= text_.size()) Invalid("string not closed");
    ++pos_;
    return token;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

class Parser {
 public:
  // Reads the first token so current_ is filled before Query looks at it.
  explicit Parser(std::string_view text) : lexer_(text) { Advance(); }

  WqlQuery Query() {
    Keyword("SELECT");
    if (current_.kind != TokenKind::Star) Invalid("only SELECT * is supported");
    Advance();
    Keyword("FROM");
    WqlQuery query;
    query.className = Identifier("a class name");
    // Each pass first advances past WHERE or AND, then parses one condition; the loop goes on
    // while the token after a condition is AND.
    if (IsKeyword("WHERE")) {
      do {
        Advance();
        query.conditions.push_back(Condition());
      } while (IsKeyword("AND"));
    }
    // Anything left after the last condition, such as OR or a second class name, is refused here
    // rather than ignored.
    if (current_.kind != TokenKind::End) {
      Invalid("unexpected text at position " + std::to_string(current_.position));
    }
    return query;
  }

 private:
  void Advance() { current_ = lexer_.Next(); }

  bool IsKeyword(std::string_view keyword) const {
    return current_.kind == TokenKind::Identifier && SameKeyword(current_.text, keyword);
  }

  void Keyword(std::string_view keyword) {
    if (!IsKeyword(keyword)) {
      Invalid(std::string(keyword) + " expected at position " + std::to_string(current_.position));
    }
    Advance();
  }

  std::string Identifier(const char* what) {
    if (current_.kind != TokenKind::Identifier) {
      Invalid(std::string(what) + " expected at position " + std::to_string(current_.position));
    }
    std::string name = current_.text;
    Advance();
    return name;
  }

  WqlCondition Condition() {
    WqlCondition condition;
    condition.property = Identifier("a property name");
    if (current_.kind == TokenKind::Equals) {
      condition.op = WqlOperator::Equals;
    } else if (IsKeyword("LIKE")) {
      condition.op = WqlOperator::Like;
    } else {
      Invalid("= or LIKE expected at position " + std::to_string(current_.position));
    }
    // Consumes the "=" or LIKE token so Literal starts on the value.
    Advance();
    condition.value = Literal();
    if (condition.op == WqlOperator::Like && condition.value.kind != WqlLiteralKind::String) {
      Invalid("LIKE needs a string pattern");
    }
    return condition;
  }

  WqlLiteral Literal() {
    WqlLiteral literal;
    // The raw token text is kept for every kind, so a boolean's text is the word as written, e.g.
    // "true".
    literal.text = current_.text;
    if (current_.kind == TokenKind::String) {
      literal.kind = WqlLiteralKind::String;
    } else if (current_.kind == TokenKind::Integer) {
      literal.kind = WqlLiteralKind::Integer;
      literal.integer = ParseInteger(current_.text);
    } else if (IsKeyword("TRUE") || IsKeyword("FALSE")) {
      literal.kind = WqlLiteralKind::Boolean;
      literal.integer = IsKeyword("TRUE") ? 1 : 0;
    } else {
      Invalid("a value expected at position " + std::to_string(current_.position));
    }
    Advance();
    return literal;
  }

  static int64_t ParseInteger(const std::string& digits) {
    // std::from_chars rejects a leading "+" but accepts "-", so only the plus sign is skipped. A
    // value beyond int64, such as 9223372036854775808, yields an error code and is reported as out
    // of range.
    size_t start = digits[0] == '+' ? 1 : 0;
    int64_t value = 0;
    auto result = std::from_chars(digits.data() + start, digits.data() + digits.size(), value);
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) {
      Invalid("number " + digits + " out of range");
    }
    return value;
  }

  Lexer lexer_;
  Token current_;
};

}  // namespace

WqlQuery ParseWql(std::string_view text) { return Parser(text).Query(); }

}  // namespace kalvex
