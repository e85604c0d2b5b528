#include "script/lexer.h"

#include <cctype>
#include <cmath>

#include "platform/text_compare.h"

namespace kalvex::script {

namespace {

constexpr size_t kMaxIncludeDepth = 16;

bool IsIdentStart(int c) { return std::isalpha(c) || c == '_'; }
bool IsIdentChar(int c) { return std::isalnum(c) || c == '_'; }

}  // namespace

Lexer::Lexer(std::string text, Diagnostics& diag, IncludeResolver includes, bool use_preprocessor,
             std::set<std::string> defines)
    : diag_(diag), includes_(std::move(includes)), preprocess_(use_preprocessor) {
  for (const std::string& d : defines) defines_.insert(UpperCase(d));
  sources_.push_back(Source{std::move(text)});
}

int Lexer::peek(size_t ahead) {
  const Source& s = src();
  size_t at = s.at + ahead;
  return at < s.text.size() ? static_cast<unsigned char>(s.text[at]) : -1;
}

void Lexer::advance() {
  Source& s = src();
  if (s.at >= s.text.size()) return;
  char c = s.text[s.at++];
  if (c == '\n') {
    ++s.line;
    s.col = 1;
  } else if (c == '\r') {
    if (s.at < s.text.size() && s.text[s.at] == '\n') return;  // CR LF counts once, at LF
    ++s.line;
    s.col = 1;
  } else {
    ++s.col;
  }
}

SourcePos Lexer::here() {
  const Source& s = src();
  return SourcePos{s.module, s.line, s.col, static_cast<int>(s.at) + 1};
}

bool Lexer::active() const { return conditions_.empty() || conditions_.back().taken; }

// Text that conditional compilation leaves out may be anything: it gets no messages.
void Lexer::lexError(const SourcePos& where, const std::string& text) {
  if (active()) diag_.Error(where, text);
}

// Returns false when the text ran out inside a comment.
bool Lexer::skipBlanksAndComments() {
  for (;;) {
    int c = peek();
    if (c >= 0 && c <= ' ') {
      advance();
    } else if (c == '/' && peek(1) == '/') {
      while (peek() >= 0 && peek() != '\n' && peek() != '\r') advance();
    } else if (c == '{') {
      if (!skipBraceComment(here())) return false;
    } else if (c == '(' && peek(1) == '*') {
      SourcePos start = here();
      advance();
      advance();
      while (peek() >= 0 && !(peek() == '*' && peek(1) == ')')) advance();
      if (peek() < 0) {
        diag_.Error(start, "Unterminated comment");
        return false;
      }
      advance();
      advance();
    } else {
      return true;
    }
  }
}

bool Lexer::skipBraceComment(const SourcePos& start) {
  advance();
  std::string body;
  while (peek() >= 0 && peek() != '}') {
    body += static_cast<char>(peek());
    advance();
  }
  if (peek() < 0) {
    diag_.Error(start, "Unterminated comment");
    return false;
  }
  advance();
  if (preprocess_ && !body.empty() && body[0] == '$') directive(body.substr(1), start);
  return true;
}

void Lexer::directive(const std::string& body, const SourcePos& where) {
  size_t split = 0;
  while (split < body.size() && IsIdentChar(static_cast<unsigned char>(body[split]))) ++split;
  std::string name = UpperCase(body.substr(0, split));
  std::string arg = Trim(body.substr(split));
  if (name == "IFDEF" || name == "IFNDEF") {
    bool defined = defines_.count(UpperCase(arg)) > 0;
    bool parent = active();
    conditions_.push_back({parent, parent && (defined == (name == "IFDEF")), false});
  } else if (name == "ELSE") {
    if (conditions_.empty() || conditions_.back().in_else) {
      diag_.Error(where, "{$ELSE} without {$IFDEF}");
      return;
    }
    Condition& c = conditions_.back();
    c.in_else = true;
    c.taken = c.parent_active && !c.taken;
  } else if (name == "ENDIF") {
    if (conditions_.empty())
      diag_.Error(where, "{$ENDIF} without {$IFDEF}");
    else
      conditions_.pop_back();
  } else if (!active()) {
    return;
  } else if (name == "DEFINE") {
    defines_.insert(UpperCase(arg));
  } else if (name == "UNDEF") {
    defines_.erase(UpperCase(arg));
  } else if (name == "I" || name == "INCLUDE") {
    include(arg, where);
  }
  // Other directives (compiler switches) have no meaning here and are ignored.
}

void Lexer::include(const std::string& raw_name, const SourcePos& where) {
  std::string name = raw_name;
  if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'')
    name = name.substr(1, name.size() - 2);
  if (name.empty()) {
    diag_.Error(where, "Missing file name in include directive");
    return;
  }
  if (sources_.size() > kMaxIncludeDepth)
    throw PreprocessorError("Include nesting too deep at '" + name + "'");
  std::optional<std::string> text = includes_ ? includes_(name) : std::nullopt;
  if (!text) throw PreprocessorError("Unable to find file '" + name + "'");
  diag_.Modules().push_back(name);
  Source s{std::move(*text)};
  s.module = static_cast<int>(diag_.Modules().size()) - 1;
  sources_.push_back(std::move(s));
}

Token Lexer::next() {
  for (;;) {
    if (!skipBlanksAndComments()) {
      sources_.resize(1);
      sources_[0].at = sources_[0].text.size();
    }
    if (peek() < 0) {
      if (sources_.size() > 1) {
        sources_.pop_back();
        continue;
      }
      if (!conditions_.empty()) {
        diag_.Error(here(), "Missing {$ENDIF}");
        conditions_.clear();
      }
      Token t;
      t.where = here();
      return t;
    }
    if (!active()) {
      advance();  // left-out text is skipped character by character, up to the next directive
      continue;
    }
    std::optional<Token> t = scanToken();
    if (t) return std::move(*t);
  }
}

std::optional<Token> Lexer::scanToken() {
  Token t;
  t.where = here();
  int c = peek();
  if (std::isdigit(c)) return scanNumber(std::move(t));
  if (c == '$') return scanHex(std::move(t));
  if (c == '\'' || c == '#') return scanString(std::move(t));
  if (IsIdentStart(c)) return scanIdentifier(std::move(t));
  return symbol(std::move(t));
}

Token Lexer::scanNumber(Token t) {
  std::string digits;
  while (std::isdigit(peek())) {
    digits += static_cast<char>(peek());
    advance();
  }
  bool is_float = false;
  if (peek() == '.' && std::isdigit(peek(1))) {
    is_float = true;
    digits += '.';
    advance();
    while (std::isdigit(peek())) {
      digits += static_cast<char>(peek());
      advance();
    }
  }
  if ((peek() == 'e' || peek() == 'E') &&
      (std::isdigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && std::isdigit(peek(2))))) {
    is_float = true;
    digits += 'e';
    advance();
    if (peek() == '+' || peek() == '-') {
      digits += static_cast<char>(peek());
      advance();
    }
    while (std::isdigit(peek())) {
      digits += static_cast<char>(peek());
      advance();
    }
  }
  if (is_float) {
    t.kind = Tok::FloatLiteral;
    t.float_value = std::strtod(digits.c_str(), nullptr);
    return t;
  }
  t.kind = Tok::IntLiteral;
  unsigned long long v = 0;
  for (char d : digits) {
    if (v > (UINT64_MAX - 9) / 10) {
      t.kind = Tok::FloatLiteral;  // too big for Int64: taken as a float, as Delphi does
      t.float_value = std::strtod(digits.c_str(), nullptr);
      return t;
    }
    v = v * 10 + static_cast<unsigned>(d - '0');
  }
  if (v > static_cast<unsigned long long>(INT64_MAX)) {
    t.kind = Tok::FloatLiteral;
    t.float_value = static_cast<double>(v);
    return t;
  }
  t.int_value = static_cast<int64_t>(v);
  return t;
}

Token Lexer::scanHex(Token t) {
  advance();
  t.kind = Tok::IntLiteral;
  uint64_t v = 0;
  int count = 0;
  while (std::isxdigit(peek())) {
    int c = peek();
    v = (v << 4) | static_cast<uint64_t>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    ++count;
    advance();
  }
  if (count == 0) lexError(t.where, "Invalid number");
  if (count > 16) lexError(t.where, "Constant out of range");
  t.int_value = static_cast<int64_t>(v);
  return t;
}

Token Lexer::scanString(Token t) {
  t.kind = Tok::StringLiteral;
  for (;;) {
    if (peek() == '\'') {
      advance();
      for (;;) {
        int c = peek();
        if (c < 0 || c == '\n' || c == '\r') {
          lexError(t.where, "Unterminated string");
          return t;
        }
        advance();
        if (c == '\'') {
          if (peek() != '\'') break;
          advance();
        }
        t.text += static_cast<char>(c);
      }
    } else if (peek() == '#') {
      SourcePos at = here();
      advance();
      int64_t code = 0;
      bool any = false;
      if (peek() == '$') {
        advance();
        while (std::isxdigit(peek())) {
          int c = peek();
          code = code * 16 + (std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
          if (code > 0xFFFF) code = 0x10000;
          any = true;
          advance();
        }
      } else {
        while (std::isdigit(peek())) {
          code = code * 10 + (peek() - '0');
          if (code > 0xFFFF) code = 0x10000;
          any = true;
          advance();
        }
      }
      if (!any || code > 255) {
        lexError(at, "Invalid character constant");
        code = '?';
      }
      t.text += static_cast<char>(code);
    } else {
      return t;
    }
  }
}

Token Lexer::scanIdentifier(Token t) {
  while (IsIdentChar(peek())) {
    t.text += static_cast<char>(peek());
    advance();
  }
  t.kind = KeywordKind(t.text);
  return t;
}

std::optional<Token> Lexer::symbol(Token t) {
  int c = peek();
  int d = peek(1);
  auto take = [&](Tok kind, int length) -> std::optional<Token> {
    for (int i = 0; i < length; ++i) advance();
    t.kind = kind;
    return t;
  };
  switch (c) {
    case '+':
      return take(Tok::Plus, 1);
    case '-':
      return take(Tok::Minus, 1);
    case '*':
      return take(Tok::Star, 1);
    case '/':
      return take(Tok::Slash, 1);
    case '=':
      return take(Tok::Equal, 1);
    case '<':
      if (d == '>') return take(Tok::NotEqual, 2);
      if (d == '=') return take(Tok::LessEqual, 2);
      return take(Tok::Less, 1);
    case '>':
      return d == '=' ? take(Tok::GreaterEqual, 2) : take(Tok::Greater, 1);
    case ':':
      return d == '=' ? take(Tok::Assign, 2) : take(Tok::Colon, 1);
    case ';':
      return take(Tok::Semicolon, 1);
    case ',':
      return take(Tok::Comma, 1);
    case '.':
      return d == '.' ? take(Tok::DotDot, 2) : take(Tok::Dot, 1);
    case '(':
      return take(Tok::LParen, 1);
    case ')':
      return take(Tok::RParen, 1);
    case '[':
      return take(Tok::LBracket, 1);
    case ']':
      return take(Tok::RBracket, 1);
    case '^':
      return take(Tok::Caret, 1);
    case '@':
      return take(Tok::At, 1);
    default:
      break;
  }
  std::string shown =
      c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "#" + std::to_string(c);
  lexError(t.where, "Invalid character '" + shown + "'");
  advance();
  return std::nullopt;
}

}  // namespace kalvex::script
