/*
 * Reads form-file text as tokens and exposes the reader to scripts as the TParser class. Start
 * loads the text and reads the first token at once. Each NextToken skips blanks, counting newlines
 * into the line number, and leaves the next token's kind and text in the parser: a symbol, a
 * joined string constant, a number or one single character. ParserMember maps a script's member
 * calls on a TParser object onto these methods. It converts token text to integer or float values
 * and raises errors that name the expected token and the current line.
 */
#include "script/text_parser.h"

#include "platform/base/errors.h"
#include "platform/text/float_format.h"
#include "platform/text/format_settings.h"
#include "platform/text/str_to_int.h"
#include "platform/text/text_compare.h"
#include "script/runtime_error.h"

#include <cctype>

namespace kalvex::script {

// The descriptor that Self checks script objects against; its parent is TObject.
const ClassInfo kTParserClass{"TParser", &kTObjectClass, true};

namespace {

// The underscore counts as a letter, so a symbol may start with one.
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Resets the position and line count and reads ahead one token, so Token and TokenString are valid
// right after Start.
void ScriptTextParser::Start(std::string text) {
  text_ = std::move(text);
  at_ = 0;
  line_ = 1;
  NextToken();
}

void ScriptTextParser::skipBlanks() {
  // Every byte up to and including the space counts as blank, except NUL: NextToken treats a NUL
  // as the end of the text.
  while (at_ < text_.size() && static_cast<unsigned char>(text_[at_]) <= ' ' && text_[at_] != 0) {
    if (text_[at_] == '\n') ++line_;
    ++at_;
  }
}

// 'quoted' parts with '' for a quote and #nn character codes, joined.
void ScriptTextParser::readString() {
  token_string_.clear();
  // Adjacent parts join with nothing between them: 'ab'#65'cd' reads as "abAcd". A blank between
  // parts ends the string.
  while (at_ < text_.size() && (text_[at_] == '\'' || text_[at_] == '#')) {
    if (text_[at_] == '#') {
      size_t start = ++at_;
      while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
      // A '#' with no digits after it is an error, not a character.
      if (start == at_) throw RuntimeError("Invalid string constant");
      token_string_ +=
          static_cast<char>(std::stoi(text_.substr(start, std::min<size_t>(at_ - start, 5))) & 255);
      continue;
    }
    for (++at_;; ++at_) {
      // A quoted part may not run past the end of a line or of the text.
      if (at_ >= text_.size() || text_[at_] == '\n') throw RuntimeError("Unterminated string");
      if (text_[at_] == '\'') {
        // A doubled quote inside a quoted part stands for one quote: 'it''s' reads as it's.
        if (at_ + 1 < text_.size() && text_[at_ + 1] == '\'') {
          token_string_ += '\'';
          ++at_;
          continue;
        }
        ++at_;
        break;
      }
      token_string_ += text_[at_];
    }
  }
  token_ = kString;
}

void ScriptTextParser::readNumber() {
  size_t start = at_;
  token_ = kInteger;
  // A '$' starts a hex integer. The token text keeps the '$', so TokenInt's conversion sees "$1F"
  // as written.
  if (text_[at_] == '$') {
    for (++at_; at_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[at_]));) ++at_;
  } else {
    // NextToken only calls this for a '-' when a digit follows it.
    if (text_[at_] == '-') ++at_;
    while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
    // The dot counts only when a digit follows it, so "1..5" reads as the integer 1 and then two
    // '.' tokens.
    if (at_ < text_.size() && text_[at_] == '.' && at_ + 1 < text_.size() &&
        IsDigit(text_[at_ + 1])) {
      token_ = kFloat;
      for (++at_; at_ < text_.size() && IsDigit(text_[at_]);) ++at_;
    }
    // An exponent makes the token a float even with no dot: "2e3" is a float token.
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      token_ = kFloat;
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      while (at_ < text_.size() && IsDigit(text_[at_])) ++at_;
    }
  }
  // The number's text is kept exactly as written; conversion waits until TokenInt or TokenFloat is
  // called.
  token_string_ = text_.substr(start, at_ - start);
}

char ScriptTextParser::NextToken() {
  skipBlanks();
  // Both the end of the text and an embedded NUL give the end-of-file token with empty text.
  if (at_ >= text_.size() || text_[at_] == 0) {
    token_ = kEOF;
    token_string_.clear();
  } else if (IsLetter(text_[at_])) {
    size_t start = at_;
    while (at_ < text_.size() && (IsLetter(text_[at_]) || IsDigit(text_[at_]))) ++at_;
    token_ = kSymbol;
    token_string_ = text_.substr(start, at_ - start);
  } else if (text_[at_] == '\'' || text_[at_] == '#') {
    readString();
  } else if (IsDigit(text_[at_]) || text_[at_] == '$' ||
             (text_[at_] == '-' && at_ + 1 < text_.size() && IsDigit(text_[at_ + 1]))) {
    readNumber();
  } else {
    // Any other character becomes its own token, its kind being the character itself: '=' gives
    // kind 61. Bytes 1 to 4 are skipped as blanks, so a single character never takes the kind
    // codes 1 to 4.
    token_ = text_[at_++];
    token_string_ = std::string(1, token_);
  }
  return token_;
}

namespace {

ScriptTextParser* Self(const Value& v) {
  return static_cast<ScriptTextParser*>(CheckedObject(v, &kTParserClass));
}

void Expect(const ScriptTextParser& p, char kind) {
  if (p.Token() == kind) return;
  static const char* const kNames[] = {"end of file", "Identifier", "String", "Number", "Number"};
  std::string what;
  if (kind >= 0 && kind <= 4)
    what = kNames[static_cast<int>(kind)];
  else
    what.append(1, '\'').append(1, kind).append(1, '\'');
  throw RuntimeError(what + " expected on line " + std::to_string(p.SourceLine()));
}

}  // namespace

Value ParserMember(MemberId id, Value* a) {
  ScriptTextParser* p = Self(a[0]);
  switch (id) {
    case MemberId::NextToken:
      // The cast to unsigned char keeps a single-character token of byte 128 or more positive
      // (128..255) instead of negative.
      return Value::I(static_cast<unsigned char>(p->NextToken()));
    case MemberId::ParserToken:
      return Value::I(static_cast<unsigned char>(p->Token()));
    case MemberId::TokenString:
      return Value::S(p->TokenString());
    case MemberId::TokenInt: {
      // Only an integer token is accepted here; hex text such as "$FF" is left to TryStrToInt64.
      Expect(*p, ScriptTextParser::kInteger);
      auto v = TryStrToInt64(p->TokenString());
      if (!v) throw RuntimeError("'" + p->TokenString() + "' is not a valid integer value");
      return Value::I(*v);
    }
    case MemberId::TokenFloat: {
      // An integer token also passes, so "5" reads as 5.0; any other kind must be a float token.
      if (p->Token() != ScriptTextParser::kInteger) Expect(*p, ScriptTextParser::kFloat);
      // form files write numbers with '.' whatever the region
      TFormatSettings fs = FormatSettings();
      // The copy of the settings, with the decimal separator forced, means "1.5" parses the same
      // under any regional setting.
      fs.DecimalSeparator = '.';
      double v = 0;
      if (!TryStrToFloat(p->TokenString(), v, fs))
        throw Exception("'" + p->TokenString() + "' is not a valid floating point value");
      return Value::F(v);
    }
    case MemberId::TokenSymbolIs:
      // Yields 1 only for a symbol token spelled like the argument, ignoring case; otherwise 0.
      return Value::I(p->Token() == ScriptTextParser::kSymbol &&
                      SameText(p->TokenString(), a[1].AsString()));
    case MemberId::CheckToken:
      Expect(*p, static_cast<char>(a[1].i()));
      return Value();
    case MemberId::CheckTokenSymbol:
      if (p->Token() != ScriptTextParser::kSymbol || !SameText(p->TokenString(), a[1].AsString()))
        throw RuntimeError("'" + a[1].AsString() + "' expected on line " +
                           std::to_string(p->SourceLine()));
      return Value();
    // Every member id not handled above yields the current source line.
    default:
      return Value::I(p->SourceLine());
  }
}

}  // namespace kalvex::script
