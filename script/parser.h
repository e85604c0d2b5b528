#pragma once
// Recursive-descent parser: one function per grammar rule. A syntax error is
// reported to the diagnostics and ends the parse (CompileAbort).

#include <optional>

#include "script/ast.h"
#include "script/diagnostics.h"
#include "script/lexer.h"

namespace kalvex::script {

struct ParserOptions {
  bool allow_no_begin = true;  // statements may stand at the top level
  bool allow_no_end = true;    // the closing "end." may be left out
};

class Parser {
 public:
  Parser(Lexer& lexer, Diagnostics& diag, ParserOptions options);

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

  void parseTopLevel(ProgramAst& program);
  bool parseDeclaration(std::vector<Decl>& out);
  void parseConstSection(std::vector<Decl>& out);
  void parseTypeSection(std::vector<Decl>& out);
  void parseVarSection(std::vector<Decl>& out, bool allow_init);
  std::unique_ptr<ProcDecl> parseProcedure();
  ProcHeading parseHeading();
  void parseParams(std::vector<ParamDecl>& params);
  TypeExprPtr parseType();
  TypeExprPtr parseArrayType();
  TypeExprPtr parseRecordType();
  TypeExprPtr parseEnumType();

  StmtPtr parseStatement();
  StmtPtr parseCompound();
  void parseStatementList(std::vector<StmtPtr>& out, Tok end1, Tok end2 = Tok::Eof,
                          Tok end3 = Tok::Eof);
  StmtPtr parseIf();
  StmtPtr parseCase();
  StmtPtr parseFor();
  StmtPtr parseWhile();
  StmtPtr parseRepeat();
  StmtPtr parseTry();
  StmtPtr parseWith();
  StmtPtr parseSimpleStatement();

  ExprPtr parseExpression();
  ExprPtr parseSimpleExpression();
  ExprPtr parseTerm();
  ExprPtr parseFactor();
  ExprPtr parseDesignator(ExprPtr base);
  ExprPtr parseSetLiteral();
  void parseArguments(std::vector<ExprPtr>& out, Tok close);

  Lexer& lexer_;
  Diagnostics& diag_;
  ParserOptions options_;
  Token tok_;
  std::optional<Token> peeked_;
  int depth_ = 0;
};

}  // namespace kalvex::script
