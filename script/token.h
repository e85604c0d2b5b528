/*
 * Declares the script language's tokens from two X-macro lists, one of symbols and one of
 * keywords. The Tok enum, the message texts and the keyword table in token.cpp all expand the same
 * entries in the same order. A Token carries its kind, its spelling or decoded string, its numeric
 * value and a SourcePos locating it.
 */
#pragma once
// Tokens of the script language. Keywords are matched without regard to case.

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvex::script {

// Each entry is an enum name with its message text; token.cpp builds its text table from the same
// entries.
#define KALVEX_SCRIPT_SYMBOL_TOKENS(X) \
  X(Eof, "end of file")                \
  X(Identifier, "identifier")          \
  X(IntLiteral, "integer constant")    \
  X(FloatLiteral, "float constant")    \
  X(StringLiteral, "string constant")  \
  X(Plus, "+")                         \
  X(Minus, "-")                        \
  X(Star, "*")                         \
  X(Slash, "/")                        \
  X(Equal, "=")                        \
  X(NotEqual, "<>")                    \
  X(Less, "<")                         \
  X(LessEqual, "<=")                   \
  X(Greater, ">")                      \
  X(GreaterEqual, ">=")                \
  X(Assign, ":=")                      \
  X(Colon, ":")                        \
  X(Semicolon, ";")                    \
  X(Comma, ",")                        \
  X(Dot, ".")                          \
  X(DotDot, "..")                      \
  X(LParen, "(")                       \
  X(RParen, ")")                       \
  X(LBracket, "[")                     \
  X(RBracket, "]")                     \
  X(Caret, "^")                        \
  X(At, "@")

// Every keyword must be lower-case ASCII letters. The bucket table in token.cpp is keyed by length
// up to 9 and first letter, and holds at most two keywords for each length and first letter.
#define KALVEX_SCRIPT_KEYWORD_TOKENS(X) \
  X(And, "and")                         \
  X(Array, "array")                     \
  X(Begin, "begin")                     \
  X(Case, "case")                       \
  X(Const, "const")                     \
  X(Div, "div")                         \
  X(Do, "do")                           \
  X(Downto, "downto")                   \
  X(Else, "else")                       \
  X(End, "end")                         \
  X(Except, "except")                   \
  X(Finally, "finally")                 \
  X(For, "for")                         \
  X(Function, "function")               \
  X(If, "if")                           \
  X(In, "in")                           \
  X(Mod, "mod")                         \
  X(Nil, "nil")                         \
  X(Not, "not")                         \
  X(Of, "of")                           \
  X(Or, "or")                           \
  X(Out, "out")                         \
  X(Procedure, "procedure")             \
  X(Program, "program")                 \
  X(Raise, "raise")                     \
  X(Record, "record")                   \
  X(Repeat, "repeat")                   \
  X(Shl, "shl")                         \
  X(Shr, "shr")                         \
  X(Then, "then")                       \
  X(To, "to")                           \
  X(Try, "try")                         \
  X(Type, "type")                       \
  X(Until, "until")                     \
  X(Uses, "uses")                       \
  X(Var, "var")                         \
  X(While, "while")                     \
  X(With, "with")                       \
  X(Xor, "xor")

// Symbols come first and then keywords, each in list order. TokenText indexes its table by this
// number, so the enum and that table must expand the lists in the same order.
enum class Tok : uint8_t {
#define KALVEX_TOKEN_ENUM(name, text) name,
  KALVEX_SCRIPT_SYMBOL_TOKENS(KALVEX_TOKEN_ENUM) KALVEX_SCRIPT_KEYWORD_TOKENS(KALVEX_TOKEN_ENUM)
#undef KALVEX_TOKEN_ENUM
};

// The token as a message names it ("'begin'", "identifier").
std::string_view TokenText(Tok kind);
// The keyword spelled by `word` (any case), or Tok::Identifier.
Tok KeywordKind(std::string_view word);

// Where a token or a message points: module index (0 = main script), 1-based line
// and column, and 1-based character position within that module's text.
struct SourcePos {
  // Which module's text the position is in; 0 is the main script.
  int module = 0;
  // Counted from 1; 0 marks a position that was never set.
  int line = 0;
  int col = 0;
  // A character offset counted from 1 within the module's text.
  int pos = 0;
};

// One token as the scanner hands it over; only the fields its kind uses carry meaning.
struct Token {
  Tok kind = Tok::Eof;
  std::string text;  // identifier spelling, or the decoded string constant
  // Set for integer constants; float_value is set for float constants.
  int64_t int_value = 0;
  double float_value = 0;
  SourcePos where;
};

}  // namespace kalvex::script
