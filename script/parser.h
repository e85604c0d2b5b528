#pragma once
// Recursive-descent parser: one function per grammar rule. A syntax error is
// reported to the diagnostics and ends the parse (CompileAbort).

#include <memory_resource>
#include <type_traits>
#include <utility>

#include "script/ast.h"
#include "script/diagnostics.h"
#include "script/lexer.h"
#include "script/node_arena.h"
#include "script/string_pool.h"

namespace kalvex::script {

struct ParserOptions {
  bool allow_no_begin = true;  // statements may stand at the top level
  bool allow_no_end = true;    // the closing "end." may be left out
};

class Parser {
 public:
  // Nodes come from `arena` when given (the tree must go before the arena is reset), string
  // constants from `strings` when given.
  Parser(Lexer& lexer, Diagnostics& diag, ParserOptions options, NodeArena* arena = nullptr,
         StringPool* strings = nullptr);

  ProgramAst parseProgram();
  // A routine heading on its own ("function F(A: Integer): string;"), as hosts declare them.
  ProcHeading parseHeadingOnly();

 private:
  void advance();
  const Token& peek();
  bool declarationFollows(Tok follow1, Tok follow2);
  bool accept(Tok kind);
  void expect(Tok kind);
  [[noreturn]] void fail(const SourcePos& where, const std::string& text);
  [[noreturn]] void unexpected(const std::string& wanted);
  std::string expectIdentifier();
  void enter();
  void leave() { --depth_; }
  // Where the lists inside nodes get their room: the arena when there is one.
  std::pmr::memory_resource* lists() const {
    return arena_ ? arena_ : std::pmr::new_delete_resource();
  }
  template <class T, class... Args>
  std::unique_ptr<T, NodeDelete> node(Args&&... args) {
    if constexpr (std::is_constructible_v<T, Args..., std::pmr::memory_resource*>) {
      if (arena_) return std::unique_ptr<T, NodeDelete>(arena_->New<T>(args..., arena_));
    } else {
      if (arena_)
        return std::unique_ptr<T, NodeDelete>(arena_->New<T>(std::forward<Args>(args)...));
    }
    return std::unique_ptr<T, NodeDelete>(new T(std::forward<Args>(args)...));
  }
  ExprPtr binary(Tok op, ExprPtr left, ExprPtr right, SourcePos where);

  void parseTopLevel(ProgramAst& program);
  bool parseDeclaration(DeclList& out);
  void parseConstSection(DeclList& out);
  void parseTypeSection(DeclList& out);
  void parseVarSection(DeclList& out, bool allow_init);
  ProcDeclPtr parseProcedure();
  ProcHeading parseHeading();
  void parseParams(std::pmr::vector<ParamDecl>& params);
  TypeExprPtr parseType();
  TypeExprPtr parseArrayType();
  TypeExprPtr parseRecordType();
  TypeExprPtr parseEnumType();

  StmtPtr parseStatement();
  StmtPtr parseCompound();
  void parseStatementList(StmtList& out, Tok end1, Tok end2 = Tok::Eof, Tok end3 = Tok::Eof);
  StmtPtr parseIf();
  StmtPtr parseCase();
  StmtPtr parseFor();
  StmtPtr parseWhile();
  StmtPtr parseRepeat();
  StmtPtr parseTry();
  void parseExceptPart(Stmt& s);
  StmtPtr parseRaise();
  StmtPtr parseWith();
  StmtPtr parseSimpleStatement();

  ExprPtr parseExpression();
  ExprPtr parseSimpleExpression();
  ExprPtr parseTerm();
  ExprPtr parseFactor();
  ExprPtr parseDesignator(ExprPtr base);
  ExprPtr parseSetLiteral();
  ExprPtr parseAggregate(ExprPtr first, SourcePos where);
  void parseArguments(ExprList& out, Tok close);

  Lexer& lexer_;
  Diagnostics& diag_;
  ParserOptions options_;
  NodeArena* arena_;
  StringPool* strings_;
  Token tok_;
  Token peeked_;
  bool has_peeked_ = false;
  int depth_ = 0;
};

}  // namespace kalvex::script
