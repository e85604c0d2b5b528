#pragma once
// TParser: reads the tokens of a form file's text (symbols, quoted strings with #nn codes,
// integers with $hex, floats, single characters) from a stream, as the classes library does.

#include <string>

#include "script/objects.h"

namespace kalvex::script {

extern const ClassInfo kTParserClass;

class ScriptTextParser : public ScriptObject {
 public:
  // Token kinds: toEOF, toSymbol, toString, toInteger, toFloat.
  enum : char { kEOF = 0, kSymbol = 1, kString = 2, kInteger = 3, kFloat = 4 };

  ScriptTextParser() : ScriptObject(&kTParserClass) {}
  void Start(std::string text);
  char NextToken();
  char Token() const { return token_; }
  const std::string& TokenString() const { return token_string_; }
  int SourceLine() const { return line_; }

 private:
  void skipBlanks();
  void readString();
  void readNumber();

  std::string text_;
  size_t at_ = 0;
  int line_ = 1;
  char token_ = kEOF;
  std::string token_string_;
};

// Runs a TParser member (ids CreateParser .. ParserSourceLine) on args[0].
Value ParserMember(MemberId id, Value* args);

}  // namespace kalvex::script
