/*
 * Scans script text into tokens and runs the pre-processor inline. A stack of sources holds the
 * main text and each open include, each with its own offset, line, column and module index.
 * Reaching the end of an include pops it, and scanning resumes in the text that included it.
 * Blanks, comments and directives are skipped before each token. Directives update the define set
 * and a stack of conditions, and while the innermost condition is not taken the text is stepped
 * over one byte at a time. Tokens are then dispatched by their first byte through constant tables
 * built at compile time.
 */
#include "script/lexer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "platform/text/text_compare.h"

namespace kalvex::script {

namespace {

// include throws once the stack already holds more than this many sources, that is, the main text
// plus 16 includes.
constexpr size_t kMaxIncludeDepth = 16;

// ASCII letters, digits and '_': 1 may start an identifier, 2 may only follow.
constexpr std::array<uint8_t, 128> kIdentClass = [] {
  std::array<uint8_t, 128> table{};
  for (int c = 0; c < 128; ++c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') table[c] = 1;
    if (c >= '0' && c <= '9') table[c] = 2;
  }
  return table;
}();

// Bytes from 0x80 up are classified by the process locale, as the C library does.
bool IsIdentStart(int c) {
  // A negative value, such as peek's end-of-text -1, is rejected before it can index the table.
  if (c < 0x80) return c >= 0 && kIdentClass[c] == 1;
  return std::isalpha(c);
}
bool IsIdentChar(int c) {
  if (c < 0x80) return c >= 0 && kIdentClass[c] != 0;
  return std::isalnum(c);
}
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The bytes that may start blanks or a comment: the rest start a token right away.
constexpr std::array<bool, 256> kMayStartBlanks = [] {
  std::array<bool, 256> table{};
  // Every control byte and the space start blanks. '/', '{' and '(' only may begin a comment, so
  // the byte after them is still checked.
  for (int c = 0; c <= ' '; ++c) table[c] = true;
  table['/'] = table['{'] = table['('] = true;
  return table;
}();

// What a token starting with a byte is; bytes from 0x80 up are asked of the locale.
enum class Start : uint8_t { Symbol, Identifier, Digit, Hex, String, High };
constexpr std::array<Start, 256> kTokenStart = [] {
  // Value-initialised entries are Start::Symbol, the first enumerator, so every byte not set below
  // goes to symbol().
  std::array<Start, 256> table{};
  for (int c = 0; c < 128; ++c)
    if (kIdentClass[c] == 1) table[c] = Start::Identifier;
  for (int c = '0'; c <= '9'; ++c) table[c] = Start::Digit;
  table['$'] = Start::Hex;
  table['\''] = table['#'] = Start::String;
  // These are settled at scan time by IsIdentStart, since the locale is not known when the table
  // is built.
  for (int c = 128; c < 256; ++c) table[c] = Start::High;
  return table;
}();

// The tokens of one character that no second character extends (Eof: none).
constexpr std::array<Tok, 256> kSingleSymbol = [] {
  // Entries left at Tok{} are Eof, which symbol() reads as "not a one-character token". '<', '>',
  // ':' and '.' are absent because a second byte may extend them.
  std::array<Tok, 256> table{};
  table['+'] = Tok::Plus;
  table['-'] = Tok::Minus;
  table['*'] = Tok::Star;
  table['/'] = Tok::Slash;
  table['='] = Tok::Equal;
  table[';'] = Tok::Semicolon;
  table[','] = Tok::Comma;
  table['('] = Tok::LParen;
  table[')'] = Tok::RParen;
  table['['] = Tok::LBracket;
  table[']'] = Tok::RBracket;
  table['^'] = Tok::Caret;
  table['@'] = Tok::At;
  return table;
}();
static_assert(Tok{} == Tok::Eof);

// The bytes that end the run of plain characters in a quoted part.
constexpr std::array<bool, 256> kStringStop = [] {
  std::array<bool, 256> table{};
  // A quote may close the part or be doubled. CR or LF ends the part as unterminated.
  table['\''] = table['\r'] = table['\n'] = true;
  return table;
}();

}  // namespace

Lexer::Lexer(std::string_view text, Diagnostics& diag, IncludeResolver includes,
             bool use_preprocessor, std::set<std::string> defines)
    : diag_(diag), includes_(std::move(includes)), preprocess_(use_preprocessor) {
  // Defines are kept upper-case, so {$IFDEF debug} matches a define given as DEBUG.
  for (const std::string& d : defines) defines_.insert(UpperCase(d));
  sources_.push_back(Source{text});
}

int Lexer::peek(size_t ahead) {
  const Source& s = src();
  size_t at = s.at + ahead;
  // Bytes are widened through unsigned char so 0x80 to 0xFF come back as 128 to 255, leaving -1 to
  // mean end of text.
  return at < s.text.size() ? static_cast<unsigned char>(s.text[at]) : -1;
}

void Lexer::advance() { advanceOver(1); }

// A CR directly followed by LF ends its line only once, at the LF.
void Lexer::advanceOver(size_t count) {
  Source& s = src();
  // count is clamped to the end of the text, so callers may ask for more than remains.
  size_t end = std::min(s.at + count, s.text.size());
  const char* text = s.text.data();
  for (size_t at = s.at; at < end; ++at) {
    char c = text[at];
    if (c == '\n' || (c == '\r' && (at + 1 >= s.text.size() || text[at + 1] != '\n'))) {
      ++s.line;
      s.col = 1;
    } else if (c != '\r') {
      ++s.col;
    }
  }
  s.at = end;
}

// advanceOver for the run of blanks and control characters at the current position.
void Lexer::advanceOverBlanks() {
  Source& s = src();
  const char* text = s.text.data();
  size_t size = s.text.size();
  size_t at = s.at;
  // Every byte at or below space, control characters included, counts as a blank.
  for (; at < size && static_cast<unsigned char>(text[at]) <= ' '; ++at) {
    char c = text[at];
    if (c == '\n' || (c == '\r' && (at + 1 >= size || text[at + 1] != '\n'))) {
      ++s.line;
      s.col = 1;
    } else if (c != '\r') {
      ++s.col;
    }
  }
  s.at = at;
}

// For text known to hold no line break.
void Lexer::advanceInLine(size_t count) {
  // Skips the per-byte line check. It is used for the body of a // comment, whose scan stops
  // before any CR or LF.
  Source& s = src();
  s.at += count;
  s.col += static_cast<int>(count);
}

SourcePos Lexer::here() {
  const Source& s = src();
  // pos is 1-based: the first byte of a module is at pos 1.
  return SourcePos{s.module, s.line, s.col, static_cast<int>(s.at) + 1};
}

// A condition's taken flag already folds in its parent's state, so only the innermost one needs
// checking.
bool Lexer::active() const { return conditions_.empty() || conditions_.back().taken; }

// Text that conditional compilation leaves out may be anything: it gets no messages.
void Lexer::lexError(const SourcePos& where, const std::string& text) {
  if (active()) diag_.Error(where, text);
}

// Returns false when the text ran out inside a comment.
bool Lexer::skipBlanksAndComments() {
  for (;;) {
    const Source& s = src();
    int c = peek();
    if (c >= 0 && c <= ' ') {
      advanceOverBlanks();
    } else if (c == '/' && peek(1) == '/') {
      // A // comment runs up to the first CR or LF, which is left for the blank skipper to count
      // as a line break.
      size_t end = s.at + 2;
      while (end < s.text.size() && s.text[end] != '\n' && s.text[end] != '\r') ++end;
      advanceInLine(end - s.at);
    } else if (c == '{') {
      if (!skipBraceComment(here())) return false;
    } else if (c == '(' && peek(1) == '*') {
      SourcePos start = here();
      // (* *) comments do not nest: the first *) closes the comment.
      size_t end = s.text.find("*)", s.at + 2);
      if (end == std::string_view::npos) {
        // Moving to the end keeps line and column right for the report and leaves no text to scan.
        advanceOver(s.text.size() - s.at);
        diag_.Error(start, "Unterminated comment");
        return false;
      }
      // advanceOver is used here because the comment may span lines.
      advanceOver(end + 2 - s.at);
    } else {
      return true;
    }
  }
}

bool Lexer::skipBraceComment(const SourcePos& start) {
  const Source& s = src();
  size_t body = s.at + 1;
  size_t end = s.text.find('}', body);
  if (end == std::string_view::npos) {
    advanceOver(s.text.size() - s.at);
    diag_.Error(start, "Unterminated comment");
    return false;
  }
  // A directive needs the pre-processor on and '$' right after '{'. Otherwise {$...} is an
  // ordinary comment.
  bool is_directive = preprocess_ && end > body && s.text[body] == '$';
  std::string directive_text =
      is_directive ? std::string(s.text.substr(body + 1, end - body - 1)) : "";
  // The position moves past '}' before the directive runs. An include it pushes then starts on its
  // own text, and once it is popped the including text resumes after the directive.
  advanceOver(end + 1 - s.at);
  if (is_directive) directive(directive_text, start);  // may switch to an included source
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
    // parent_active records whether the enclosing text was active, so a condition nested in
    // left-out text stays out in both of its halves.
    conditions_.push_back({parent, parent && (defined == (name == "IFDEF")), false});
  } else if (name == "ELSE") {
    // A second {$ELSE} on the same condition is reported the same way as one with no condition.
    if (conditions_.empty() || conditions_.back().in_else) {
      diag_.Error(where, "{$ELSE} without {$IFDEF}");
      return;
    }
    Condition& c = conditions_.back();
    c.in_else = true;
    // The else half is taken only when the enclosing text is active and the first half was not.
    // For example, {$IFDEF X} with X undefined inside active text takes the else half.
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
  // Without a resolver, every include counts as not found.
  std::optional<std::string> text = includes_ ? includes_(name) : std::nullopt;
  if (!text) throw PreprocessorError("Unable to find file '" + name + "'");
  // The name is appended to the module table, and its index goes into the new source, so messages
  // from this text carry the include's name.
  diag_.Modules().push_back(name);
  // included_ owns the text. Adding to a forward_list moves no existing element, so the
  // string_view held by each Source stays valid.
  included_.push_front(std::move(*text));
  Source s{included_.front()};
  s.module = static_cast<int>(diag_.Modules().size()) - 1;
  sources_.push_back(std::move(s));
}

void Lexer::next(Token& t) {
  // The token's storage is reused, so fields a scan does not set must not keep values from the
  // previous token.
  t.kind = Tok::Eof;
  t.text.clear();
  t.int_value = 0;
  t.float_value = 0;
  for (;;) {
    const Source& s = src();
    // Only bytes that may begin blanks or a comment pay for the skip call.
    bool may_skip =
        s.at < s.text.size() && kMayStartBlanks[static_cast<unsigned char>(s.text[s.at])];
    if (may_skip && !skipBlanksAndComments()) {
      // A comment left open to the end of the text abandons all includes and puts the main source
      // at its end, so Eof is returned.
      sources_.resize(1);
      sources_[0].at = sources_[0].text.size();
    }
    if (peek() < 0) {
      // At the end of an include, scanning pops back into the including text, so tokens flow
      // across the boundary.
      if (sources_.size() > 1) {
        sources_.pop_back();
        continue;
      }
      // Conditions still open at the real end are reported once and then dropped.
      if (!conditions_.empty()) {
        diag_.Error(here(), "Missing {$ENDIF}");
        conditions_.clear();
      }
      t.where = here();
      return;
    }
    // Directives inside left-out text are still seen, because each pass first runs the comment
    // skipper on a '{'.
    if (!active()) {
      advance();  // left-out text is skipped character by character, up to the next directive
      continue;
    }
    // False means a bad byte was reported and skipped, so the loop looks for the next token.
    if (scanToken(t)) return;
  }
}

// False when the character starts no token (it is reported and skipped).
bool Lexer::scanToken(Token& t) {
  t.where = here();
  int c = peek();
  switch (kTokenStart[static_cast<unsigned char>(c)]) {
    case Start::Identifier:
      scanIdentifier(t);
      return true;
    case Start::Digit:
      scanNumber(t);
      return true;
    case Start::Hex:
      scanHex(t);
      return true;
    case Start::String:
      scanString(t);
      return true;
    case Start::High:
      // A high byte the locale does not class as a letter goes to symbol(), which reports it.
      if (!IsIdentStart(c)) return symbol(t);
      scanIdentifier(t);
      return true;
    case Start::Symbol:
      break;
  }
  return symbol(t);
}

void Lexer::scanNumber(Token& t) {
  std::string digits;
  while (IsDigit(peek())) {
    digits += static_cast<char>(peek());
    advance();
  }
  bool is_float = false;
  // '.' joins the number only when a digit follows, so 1..5 scans as 1, '..', 5.
  if (peek() == '.' && IsDigit(peek(1))) {
    is_float = true;
    digits += '.';
    advance();
    while (IsDigit(peek())) {
      digits += static_cast<char>(peek());
      advance();
    }
  }
  // An exponent needs a digit after the e or after its sign. Otherwise the e starts the next
  // token, so 1e scans as 1 and then an identifier.
  if ((peek() == 'e' || peek() == 'E') &&
      (IsDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && IsDigit(peek(2))))) {
    is_float = true;
    digits += 'e';
    advance();
    if (peek() == '+' || peek() == '-') {
      digits += static_cast<char>(peek());
      advance();
    }
    while (IsDigit(peek())) {
      digits += static_cast<char>(peek());
      advance();
    }
  }
  if (is_float) {
    t.kind = Tok::FloatLiteral;
    t.float_value = std::strtod(digits.c_str(), nullptr);
    return;
  }
  t.kind = Tok::IntLiteral;
  unsigned long long v = 0;
  for (char d : digits) {
    // The check comes before the multiply, so v * 10 + 9 cannot wrap. Past that bound the literal
    // is read as a float.
    if (v > (UINT64_MAX - 9) / 10) {
      t.kind = Tok::FloatLiteral;  // too big for Int64: taken as a float, as Delphi does
      t.float_value = std::strtod(digits.c_str(), nullptr);
      return;
    }
    v = v * 10 + static_cast<unsigned>(d - '0');
  }
  // Values between INT64_MAX and that bound, such as 9223372036854775808, also become floats.
  if (v > static_cast<unsigned long long>(INT64_MAX)) {
    t.kind = Tok::FloatLiteral;
    t.float_value = static_cast<double>(v);
    return;
  }
  t.int_value = static_cast<int64_t>(v);
}

void Lexer::scanHex(Token& t) {
  advance();
  t.kind = Tok::IntLiteral;
  uint64_t v = 0;
  int count = 0;
  while (std::isxdigit(peek())) {
    int c = peek();
    // With more than 16 digits the high ones are shifted out, a case the error below reports.
    v = (v << 4) | static_cast<uint64_t>(IsDigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    ++count;
    advance();
  }
  // A lone $ yields 0 and an error.
  if (count == 0) lexError(t.where, "Invalid number");
  if (count > 16) lexError(t.where, "Constant out of range");
  t.int_value = static_cast<int64_t>(v);
}

// A string constant lies within one line, so the column moves with the bytes read: the
// parts are decoded on a local cursor and the position is set once at the end.
void Lexer::scanString(Token& t) {
  // Quoted parts and #codes that follow each other form one literal: 'ab'#13'cd' is one string.
  t.kind = Tok::StringLiteral;
  Source& s = src();
  // The cursor starts at the literal's first byte and column, so ColAt can place any later byte.
  StringCursor c{s.text.data(), s.text.size(), s.at, s.at, s.col};
  for (;;) {
    if (c.at < c.size && c.text[c.at] == '\'') {
      ++c.at;
      // An unterminated part ends the whole literal there.
      if (!scanQuoted(t, c)) break;
    } else if (c.at < c.size && c.text[c.at] == '#') {
      scanCharCode(t, c);
    } else {
      break;
    }
  }
  s.col = c.ColAt(c.at);
  s.at = c.at;
}

// The characters of a quoted part after its opening quote, '' standing for one quote.
// False when the line or the text ends first.
bool Lexer::scanQuoted(Token& t, StringCursor& c) {
  for (;;) {
    size_t end = c.at;
    while (end < c.size && !kStringStop[static_cast<unsigned char>(c.text[end])]) ++end;
    t.text.append(c.text + c.at, end - c.at);
    c.at = end;
    // A line break before the closing quote ends the string there.
    if (end == c.size || c.text[end] != '\'') {
      lexError(t.where, "Unterminated string");
      return false;
    }
    ++c.at;
    // A single quote closes the part, and a doubled one adds one quote: 'it''s' gives it's.
    if (c.at == c.size || c.text[c.at] != '\'') return true;
    ++c.at;
    t.text += '\'';
  }
}

void Lexer::scanCharCode(Token& t, StringCursor& c) {
  const Source& s = src();
  // Errors point at the '#' itself, not at the start of the literal.
  SourcePos at{s.module, s.line, c.ColAt(c.at), static_cast<int>(c.at) + 1};
  ++c.at;
  int64_t code = 0;
  bool any = false;
  auto next = [&c]() { return c.at < c.size ? static_cast<unsigned char>(c.text[c.at]) : -1; };
  if (next() == '$') {
    ++c.at;
    for (int d = next(); std::isxdigit(d); d = next()) {
      code = code * 16 + (IsDigit(d) ? d - '0' : std::tolower(d) - 'a' + 10);
      // Clamping at 0x10000 keeps a long digit run from overflowing while still marking it as out
      // of range.
      if (code > 0xFFFF) code = 0x10000;
      any = true;
      ++c.at;
    }
  } else {
    for (int d = next(); IsDigit(d); d = next()) {
      code = code * 10 + (d - '0');
      if (code > 0xFFFF) code = 0x10000;
      any = true;
      ++c.at;
    }
  }
  // Any code above 255, or a # with no digits, is reported and replaced by '?'.
  if (!any || code > 255) {
    lexError(at, "Invalid character constant");
    code = '?';
  }
  t.text += static_cast<char>(code);
}

void Lexer::scanIdentifier(Token& t) {
  Source& s = src();
  const char* text = s.text.data();
  size_t size = s.text.size();
  // The first byte is already known to start an identifier.
  size_t end = s.at + 1;
  while (end < size && IsIdentChar(static_cast<unsigned char>(text[end]))) ++end;
  size_t length = end - s.at;
  t.text.assign(text + s.at, length);
  s.at = end;
  // An identifier holds no line break, so the column moves by its length.
  s.col += static_cast<int>(length);
  t.kind = KeywordKind(t.text);
}

bool Lexer::symbol(Token& t) {
  Source& s = src();
  int c = peek();
  int d = peek(1);
  // Symbols never contain a line break, so take moves the column directly.
  auto take = [&](Tok kind, int length) {
    s.at += static_cast<size_t>(length);
    s.col += length;
    t.kind = kind;
    return true;
  };
  Tok single = kSingleSymbol[static_cast<unsigned char>(c)];
  if (single != Tok::Eof) return take(single, 1);
  switch (c) {
    case '<':
      if (d == '>') return take(Tok::NotEqual, 2);
      if (d == '=') return take(Tok::LessEqual, 2);
      return take(Tok::Less, 1);
    case '>':
      return d == '=' ? take(Tok::GreaterEqual, 2) : take(Tok::Greater, 1);
    case ':':
      return d == '=' ? take(Tok::Assign, 2) : take(Tok::Colon, 1);
    case '.':
      return d == '.' ? take(Tok::DotDot, 2) : take(Tok::Dot, 1);
    default:
      break;
  }
  // Printable ASCII is shown as itself, and any other byte as '#' and its value: byte 7 shows as
  // '#7'.
  std::string shown(1, c >= 32 && c < 127 ? static_cast<char>(c) : '#');
  if (c < 32 || c >= 127) shown += std::to_string(c);
  lexError(t.where, "Invalid character '" + shown + "'");
  // Skipping the bad byte lets next() carry on after the error.
  advance();
  return false;
}

}  // namespace kalvex::script
