#pragma once
// Turns script text into tokens. Also runs the pre-processor: {$I name},
// {$INCLUDE name}, {$DEFINE}, {$UNDEF}, {$IFDEF}, {$IFNDEF}, {$ELSE}, {$ENDIF}.

#include <forward_list>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "script/diagnostics.h"
#include "script/token.h"

namespace kalvex::script {

// Gives the text of an include file named in a directive, or nothing when there is none.
using IncludeResolver = std::function<std::optional<std::string>(const std::string& name)>;

// Raised when the pre-processor cannot go on (an include that is nowhere to be found).
struct PreprocessorError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Lexer {
 public:
  // `text` must outlive the lexer.
  Lexer(std::string_view text, Diagnostics& diag, IncludeResolver includes, bool use_preprocessor,
        std::set<std::string> defines = {});
  // The next token into `t`, whose storage is reused.
  void next(Token& t);

 private:
  struct Source {
    std::string_view text;
    size_t at = 0;
    int line = 1;
    int col = 1;
    int module = 0;
  };
  // Reads a string constant, which never spans lines.
  struct StringCursor {
    const char* text;
    size_t size;
    size_t at;
    size_t start;  // where the constant began, at column start_col
    int start_col;
    int ColAt(size_t position) const { return start_col + static_cast<int>(position - start); }
  };
  struct Condition {
    bool parent_active;
    bool taken;
    bool in_else;
  };

  Source& src() { return sources_.back(); }
  int peek(size_t ahead = 0);
  void advance();
  void advanceOver(size_t count);
  void advanceInLine(size_t count);
  void advanceOverBlanks();
  SourcePos here();
  bool active() const;
  void lexError(const SourcePos& where, const std::string& text);
  bool skipBlanksAndComments();
  bool skipBraceComment(const SourcePos& start);
  void directive(const std::string& body, const SourcePos& where);
  void include(const std::string& name, const SourcePos& where);
  bool scanToken(Token& t);
  void scanNumber(Token& t);
  void scanHex(Token& t);
  void scanString(Token& t);
  bool scanQuoted(Token& t, StringCursor& c);
  void scanCharCode(Token& t, StringCursor& c);
  void scanIdentifier(Token& t);
  bool symbol(Token& t);

  std::vector<Source> sources_;
  std::forward_list<std::string> included_;  // the texts of the include files read so far
  Diagnostics& diag_;
  IncludeResolver includes_;
  bool preprocess_;
  std::set<std::string> defines_;  // upper-case names
  std::vector<Condition> conditions_;
};

}  // namespace kalvex::script
