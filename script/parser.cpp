/*
 * Turns the lexer's token stream into a syntax tree for a Pascal-like script by recursive descent,
 * with one method per grammar rule. Each rule reads the current token tok_, may look one token
 * ahead through peek(), and consumes tokens with advance, accept and expect. Any mismatch goes
 * through unexpected and fail, which report to the diagnostics and throw CompileAbort, so a parse
 * either completes or stops at the first error. depth_ counts nesting through enter, so deep input
 * is refused instead of overflowing the native stack. parseProgram is the entry for a whole
 * script, and parseHeadingOnly is the entry for a text holding one procedure heading.
 */
#include "script/parser.h"

#include "platform/text/text_compare.h"

namespace kalvex::script {

namespace {

// Deeper nesting than this is no template's; refusing it keeps the native stack safe in
// the parser and in the code generator, which walk the tree recursively. Each operator of
// a chain (a + b + c ...) counts as a level, since the tree grows one level per operator.
constexpr int kMaxNesting = 500;

// Operators of the loosest binary level, including "in"; parseExpression combines simple
// expressions with them.
bool IsRelational(Tok t) {
  return t == Tok::Equal || t == Tok::NotEqual || t == Tok::Less || t == Tok::LessEqual ||
         t == Tok::Greater || t == Tok::GreaterEqual || t == Tok::In;
}
// "or" and "xor" sit at this level with + and -, so "a or b = c" parses as "(a or b) = c".
bool IsAdditive(Tok t) {
  return t == Tok::Plus || t == Tok::Minus || t == Tok::Or || t == Tok::Xor;
}
// Operators of the tightest binary level; "and", "div", "mod", "shl" and "shr" bind like *, so "a
// + b and c" groups as "a + (b and c)".
bool IsMultiplicative(Tok t) {
  return t == Tok::Star || t == Tok::Slash || t == Tok::Div || t == Tok::Mod || t == Tok::And ||
         t == Tok::Shl || t == Tok::Shr;
}

}  // namespace

Parser::Parser(Lexer& lexer, Diagnostics& diag, ParserOptions options, NodeArena* arena,
               StringPool* strings)
    : lexer_(lexer), diag_(diag), options_(options), arena_(arena), strings_(strings) {
  // Reads the first token into tok_, so every parse method can start by inspecting the current
  // token.
  advance();
}

// Builds a Binary node that takes ownership of both operands; the callers fold chains to the left,
// so "a - b - c" becomes Binary(-, Binary(-, a, b), c).
ExprPtr Parser::binary(Tok op, ExprPtr left, ExprPtr right, SourcePos where) {
  auto e = node<Expr>(ExprKind::Binary, where);
  e->op = op;
  e->left = std::move(left);
  e->right = std::move(right);
  return e;
}

void Parser::advance() {
  // When peek has already lexed the next token, that token becomes current instead of the lexer
  // being asked again, so lookahead never skips or repeats a token.
  if (has_peeked_) {
    std::swap(tok_, peeked_);
    has_peeked_ = false;
  } else {
    lexer_.next(tok_);
  }
}

const Token& Parser::peek() {
  // One token of lookahead: the lexer runs only on the first call, and later calls return the same
  // token until advance consumes it.
  if (!has_peeked_) {
    lexer_.next(peeked_);
    has_peeked_ = true;
  }
  return peeked_;
}

// In a section, an identifier starts another declaration only when `follow` comes next;
// otherwise it starts a statement (a script without a main "begin").
bool Parser::declarationFollows(Tok follow1, Tok follow2) {
  // Const sections pass '=' and ':', type sections pass '=' twice, and var sections pass ':' and
  // ','; after "x: Integer;", a following "y := 1" ends the var section because ':=' is neither.
  if (tok_.kind != Tok::Identifier) return false;
  Tok next = peek().kind;
  return next == follow1 || next == follow2;
}

// Consumes the current token only when it matches and otherwise leaves it in place, which lets
// optional syntax be tried without backtracking.
bool Parser::accept(Tok kind) {
  if (tok_.kind != kind) return false;
  advance();
  return true;
}

void Parser::expect(Tok kind) {
  // unexpected throws, so advance is reached only when the token matched.
  if (tok_.kind != kind) unexpected("'" + std::string(TokenText(kind)) + "'");
  advance();
}

void Parser::fail(const SourcePos& where, const std::string& text) {
  // Throwing after the report ends the whole parse at the first error; a caller never sees a
  // failed call return.
  diag_.Error(where, text);
  throw CompileAbort();
}

void Parser::unexpected(const std::string& wanted) {
  // Builds "X expected but Y found"; identifiers are quoted with their text and end of file is
  // named as such.
  std::string found = tok_.kind == Tok::Identifier ? "'" + tok_.text + "'"
                      : tok_.kind == Tok::Eof      ? "end of file"
                                                   : "'" + std::string(TokenText(tok_.kind)) + "'";
  // Literals are reported by the name of their token kind, not by their value.
  if (tok_.kind == Tok::IntLiteral || tok_.kind == Tok::FloatLiteral ||
      tok_.kind == Tok::StringLiteral)
    found = std::string(TokenText(tok_.kind));
  fail(tok_.where, wanted + " expected but " + found + " found");
}

std::string Parser::expectIdentifier() {
  if (tok_.kind != Tok::Identifier) unexpected("Identifier");
  std::string name = tok_.text;  // a copy: the token keeps its room for the next one
  advance();
  return name;
}

void Parser::enter() {
  // Paired with leave() in the methods that nest by recursion; the expression methods instead
  // restore a saved depth_, so the operators of one chain add up while that chain is parsed.
  if (++depth_ > kMaxNesting) fail(tok_.where, "Nesting too deep");
}

// ---- declarations ----------------------------------------------------------

ProgramAst Parser::parseProgram() {
  // The program name and the names listed after "uses" are read and checked but not kept.
  ProgramAst program(lists());
  if (accept(Tok::Program)) {
    expectIdentifier();
    expect(Tok::Semicolon);
  }
  if (accept(Tok::Uses)) {
    do expectIdentifier();
    while (accept(Tok::Comma));
    expect(Tok::Semicolon);
  }
  parseTopLevel(program);
  return program;
}

void Parser::parseTopLevel(ProgramAst& program) {
  // Declarations and statements may alternate until the final "end." or end of file.
  while (tok_.kind != Tok::Eof) {
    if (parseDeclaration(program.items)) continue;
    if (tok_.kind == Tok::Begin) {
      SourcePos where = tok_.where;
      StmtPtr block = parseCompound();
      // "begin ... end." is the main body; a block without the dot is accepted only under
      // allow_no_begin and then becomes a top-level statement like any other.
      if (accept(Tok::Dot)) {
        program.main_body = std::move(block);
        return;  // text after the final "end." is not read
      }
      if (!options_.allow_no_begin) unexpected("'.'");
      auto d = node<Decl>(Decl::Statement);
      d->statement = std::move(block);
      program.items.push_back(std::move(d));
      // A semicolon separates top-level statements; the last one before end of file may omit it.
      if (tok_.kind != Tok::Eof) expect(Tok::Semicolon);
      (void)where;
      continue;
    }
    // Without allow_no_begin, anything that is neither a declaration nor "begin" is refused here.
    if (!options_.allow_no_begin) unexpected("'BEGIN'");
    auto d = node<Decl>(Decl::Statement);
    d->statement = parseStatement();
    program.items.push_back(std::move(d));
    if (tok_.kind != Tok::Eof) expect(Tok::Semicolon);
  }
  // Reached only when end of file comes before a main "begin ... end."; allow_no_end accepts such
  // a script.
  if (!options_.allow_no_end) unexpected("'BEGIN'");
}

bool Parser::parseDeclaration(DeclList& out) {
  // Returns false without consuming anything when the token starts no declaration, so callers can
  // loop on it and then go on to statements or a body.
  switch (tok_.kind) {
    case Tok::Const:
      parseConstSection(out);
      return true;
    case Tok::Type:
      parseTypeSection(out);
      return true;
    case Tok::Var:
      // Variables declared through this path may take an initial value after '='.
      parseVarSection(out, true);
      return true;
    case Tok::Procedure:
    case Tok::Function: {
      auto d = node<Decl>(Decl::Proc);
      d->proc = parseProcedure();
      out.push_back(std::move(d));
      return true;
    }
    default:
      return false;
  }
}

void Parser::parseConstSection(DeclList& out) {
  expect(Tok::Const);
  // A constant may carry an optional type, as in "Max: Integer = 10;"; the section continues while
  // the next identifier is followed by '=' or ':'.
  do {
    auto d = node<Decl>(Decl::Const);
    d->const_decl.where = tok_.where;
    d->const_decl.name = expectIdentifier();
    if (accept(Tok::Colon)) d->const_decl.type = parseType();
    expect(Tok::Equal);
    d->const_decl.value = parseExpression();
    expect(Tok::Semicolon);
    out.push_back(std::move(d));
  } while (declarationFollows(Tok::Equal, Tok::Colon));
}

void Parser::parseTypeSection(DeclList& out) {
  expect(Tok::Type);
  do {
    auto d = node<Decl>(Decl::Type);
    d->type_decl.where = tok_.where;
    d->type_decl.name = expectIdentifier();
    expect(Tok::Equal);
    d->type_decl.type = parseType();
    expect(Tok::Semicolon);
    out.push_back(std::move(d));
  } while (declarationFollows(Tok::Equal, Tok::Equal));
}

void Parser::parseVarSection(DeclList& out, bool allow_init) {
  expect(Tok::Var);
  do {
    auto d = node<Decl>(Decl::Var);
    do {
      // The name is copied from the token before expectIdentifier checks its kind; a token that is
      // not an identifier aborts the parse there, so only identifier text is kept.
      d->var_decl.names.emplace_back(tok_.text, tok_.where);
      expectIdentifier();
    } while (accept(Tok::Comma));
    expect(Tok::Colon);
    d->var_decl.type = parseType();
    // In "a, b: Integer = 0", one initializer is stored for the whole list of names.
    if (allow_init && tok_.kind == Tok::Equal) {
      advance();
      d->var_decl.init = parseExpression();
    }
    expect(Tok::Semicolon);
    out.push_back(std::move(d));
  } while (declarationFollows(Tok::Colon, Tok::Comma));
}

ProcHeading Parser::parseHeadingOnly() {
  ProcHeading h = parseHeading();
  // Anything after the heading is an error, so the text must hold exactly one heading.
  if (tok_.kind != Tok::Eof) unexpected("end of file");
  return h;
}

ProcHeading Parser::parseHeading() {
  ProcHeading h(lists());
  // Recorded before the keyword is consumed; a heading that starts with neither keyword fails in
  // expect(Procedure).
  h.is_function = tok_.kind == Tok::Function;
  if (!accept(Tok::Function)) expect(Tok::Procedure);
  h.where = tok_.where;
  h.name = expectIdentifier();
  if (accept(Tok::LParen)) {
    if (tok_.kind != Tok::RParen) parseParams(h.params);
    expect(Tok::RParen);
  }
  if (h.is_function) {
    expect(Tok::Colon);
    h.result = parseType();
  }
  // The semicolon after a heading is optional.
  accept(Tok::Semicolon);
  return h;
}

void Parser::parseParams(std::pmr::vector<ParamDecl>& params) {
  // Groups are separated by semicolons; a semicolon directly before ')' also ends the list, and
  // the caller then consumes the ')'.
  do {
    ParamMode mode = ParamMode::Value;
    // One mode word applies to every name in its group, e.g. "var a, b: Integer".
    if (accept(Tok::Var))
      mode = ParamMode::Var;
    else if (accept(Tok::Const))
      mode = ParamMode::Const;
    else if (accept(Tok::Out))
      mode = ParamMode::Out;
    size_t first = params.size();
    do {
      ParamDecl p;
      p.where = tok_.where;
      p.name = expectIdentifier();
      p.mode = mode;
      params.push_back(std::move(p));
    } while (accept(Tok::Comma));
    // In "a, b, c: T" only the first parameter owns the parsed type; each of the others gets a
    // Named type whose name is kSameType rather than a share of the parsed node.
    if (accept(Tok::Colon)) {
      params[first].type = parseType();
      for (size_t i = first + 1; i < params.size(); ++i) {
        params[i].type = node<TypeExpr>(TypeExprKind::Named, params[i].where);
        params[i].type->name = kSameType;
      }
      // A default value after '=' attaches only to the last name of the group.
      if (accept(Tok::Equal)) params.back().default_value = parseExpression();
    } else if (mode == ParamMode::Value) {
      unexpected("':'");
    }
  } while (accept(Tok::Semicolon) && tok_.kind != Tok::RParen);
}

ProcDeclPtr Parser::parseProcedure() {
  auto proc = node<ProcDecl>();
  proc->heading = parseHeading();
  // "forward" is an identifier, not a keyword, and is compared with SameText; a forward
  // declaration ends at its semicolon and has no body.
  if (tok_.kind == Tok::Identifier && SameText(tok_.text, "forward")) {
    advance();
    expect(Tok::Semicolon);
    proc->forward = true;
    return proc;
  }
  // Local constants, types, variables and nested procedures may come in any order before the body.
  while (parseDeclaration(proc->decls)) {
  }
  proc->body = parseCompound();
  // After parseCompound, tok_ is the token following "end", normally the semicolon, and its
  // position is kept as end_where.
  proc->end_where = tok_.where;
  expect(Tok::Semicolon);
  return proc;
}

// ---- types -----------------------------------------------------------------

TypeExprPtr Parser::parseType() {
  // Every type form counts one nesting level, so deeply nested types such as "array of array of
  // ..." reach the limit.
  enter();
  TypeExprPtr t;
  SourcePos where = tok_.where;
  if (tok_.kind == Tok::Array) {
    t = parseArrayType();
  } else if (tok_.kind == Tok::Record) {
    t = parseRecordType();
  } else if (tok_.kind == Tok::LParen) {
    t = parseEnumType();
  } else if (tok_.kind == Tok::Procedure || tok_.kind == Tok::Function) {
    t = node<TypeExpr>(TypeExprKind::Procedural, where);
    // A procedural type gets its own heading, whose parameters and result are parsed the same way
    // as in a procedure heading.
    t->heading = std::make_unique<ProcHeading>();
    t->heading->is_function = tok_.kind == Tok::Function;
    advance();
    if (accept(Tok::LParen)) {
      if (tok_.kind != Tok::RParen) parseParams(t->heading->params);
      expect(Tok::RParen);
    }
    if (t->heading->is_function) {
      expect(Tok::Colon);
      t->heading->result = parseType();
    }
    if (tok_.kind == Tok::Of) fail(tok_.where, "Method pointers ('of object') are not supported");
  } else if (tok_.kind == Tok::Identifier && SameText(tok_.text, "set") && peek().kind == Tok::Of) {
    advance();
    advance();
    t = node<TypeExpr>(TypeExprKind::Set, where);
    t->element = parseType();
  } else if (tok_.kind == Tok::Identifier && peek().kind != Tok::DotDot &&
             peek().kind != Tok::LParen && peek().kind != Tok::Dot) {
    t = node<TypeExpr>(TypeExprKind::Named, where);
    t->name = expectIdentifier();
  } else {
    // Bounds are simple expressions, so a relational operator cannot appear in a bound without
    // parentheses; "1..N-1" gives one range from 1 to N-1.
    t = node<TypeExpr>(TypeExprKind::Subrange, where);
    ExprPtr low = parseSimpleExpression();
    expect(Tok::DotDot);
    ExprPtr high = parseSimpleExpression();
    t->ranges.emplace_back(std::move(low), std::move(high));
  }
  leave();
  return t;
}

TypeExprPtr Parser::parseArrayType() {
  SourcePos where = tok_.where;
  expect(Tok::Array);
  if (accept(Tok::LBracket)) {
    auto t = node<TypeExpr>(TypeExprKind::StaticArray, where);
    do {
      // An index written as a type name (followed by ',' or ']') is stored with a null range,
      // while "low..high" stores an empty name; ranges and range_types therefore stay the same
      // length, with one entry per dimension.
      if (tok_.kind == Tok::Identifier &&
          (peek().kind == Tok::Comma || peek().kind == Tok::RBracket)) {
        t->range_types.push_back(expectIdentifier());
        t->ranges.emplace_back(nullptr, nullptr);
        // continue jumps to the while condition, so a comma still leads to the next dimension.
        continue;
      }
      ExprPtr low = parseSimpleExpression();
      expect(Tok::DotDot);
      t->ranges.emplace_back(std::move(low), parseSimpleExpression());
      t->range_types.emplace_back();
    } while (accept(Tok::Comma));
    expect(Tok::RBracket);
    expect(Tok::Of);
    t->element = parseType();
    return t;
  }
  expect(Tok::Of);
  // "array of const" carries no element type.
  if (accept(Tok::Const)) return node<TypeExpr>(TypeExprKind::ArrayOfConst, where);
  auto t = node<TypeExpr>(TypeExprKind::DynArray, where);
  t->element = parseType();
  return t;
}

TypeExprPtr Parser::parseRecordType() {
  auto t = node<TypeExpr>(TypeExprKind::Record, tok_.where);
  expect(Tok::Record);
  // Fields are read while the current token is an identifier, so "record end" gives an empty
  // record.
  while (tok_.kind == Tok::Identifier) {
    size_t first = t->fields.size();
    do {
      FieldDecl f;
      f.where = tok_.where;
      f.name = expectIdentifier();
      t->fields.push_back(std::move(f));
    } while (accept(Tok::Comma));
    expect(Tok::Colon);
    TypeExprPtr type = parseType();
    // The placeholder types copy type->where before type is moved into the first field; after that
    // move, type would no longer hold the node.
    for (size_t i = first + 1; i < t->fields.size(); ++i) {
      t->fields[i].type = node<TypeExpr>(TypeExprKind::Named, type->where);
      t->fields[i].type->name = kSameType;
    }
    t->fields[first].type = std::move(type);
    // A missing semicolon ends the field list, so the last field needs none before "end".
    if (!accept(Tok::Semicolon)) break;
  }
  expect(Tok::End);
  return t;
}

TypeExprPtr Parser::parseEnumType() {
  auto t = node<TypeExpr>(TypeExprKind::Enum, tok_.where);
  expect(Tok::LParen);
  do {
    // Names are kept in source order; "(Red, Green, Blue)" yields three names.
    t->names.emplace_back(tok_.text, tok_.where);
    expectIdentifier();
  } while (accept(Tok::Comma));
  expect(Tok::RParen);
  return t;
}

// ---- statements ------------------------------------------------------------

StmtPtr Parser::parseStatement() {
  // Statement nesting, such as an "if" inside an "if", counts against the nesting limit.
  enter();
  StmtPtr s;
  switch (tok_.kind) {
    case Tok::Begin:
      s = parseCompound();
      break;
    case Tok::If:
      s = parseIf();
      break;
    case Tok::Case:
      s = parseCase();
      break;
    case Tok::For:
      s = parseFor();
      break;
    case Tok::While:
      s = parseWhile();
      break;
    case Tok::Repeat:
      s = parseRepeat();
      break;
    case Tok::Try:
      s = parseTry();
      break;
    case Tok::With:
      s = parseWith();
      break;
    case Tok::Raise:
      s = parseRaise();
      break;
    // These terminators yield an Empty statement without being consumed, so "begin end", "a;;b"
    // and a semicolon before "end" all parse.
    case Tok::Semicolon:
    case Tok::End:
    case Tok::Else:
    case Tok::Until:
    case Tok::Except:
    case Tok::Finally:
    case Tok::Eof:
      s = node<Stmt>(StmtKind::Empty, tok_.where);
      break;
    default:
      s = parseSimpleStatement();
      break;
  }
  leave();
  return s;
}

StmtPtr Parser::parseCompound() {
  auto s = node<Stmt>(StmtKind::Compound, tok_.where);
  expect(Tok::Begin);
  parseStatementList(s->list, Tok::End);
  expect(Tok::End);
  return s;
}

// At least one statement is read, possibly an Empty one; the terminator is checked but left for
// the caller to consume.
void Parser::parseStatementList(StmtList& out, Tok end1, Tok end2, Tok end3) {
  for (;;) {
    out.push_back(parseStatement());
    if (accept(Tok::Semicolon)) continue;
    if (tok_.kind == end1 || tok_.kind == end2 || tok_.kind == end3) return;
    // A statement followed by neither ';' nor a terminator, such as two statements with no
    // separator, is an error.
    unexpected("';'");
  }
}

StmtPtr Parser::parseIf() {
  auto s = node<Stmt>(StmtKind::If, tok_.where);
  expect(Tok::If);
  s->value = parseExpression();
  expect(Tok::Then);
  s->body = parseStatement();
  // The innermost parseIf takes an "else" first, so in "if a then if b then X else Y" the inner
  // "if" gets Y.
  if (accept(Tok::Else)) s->otherwise = parseStatement();
  return s;
}

StmtPtr Parser::parseCase() {
  auto s = node<Stmt>(StmtKind::Case, tok_.where);
  expect(Tok::Case);
  s->value = parseExpression();
  expect(Tok::Of);
  // "case x of 1, 3..5: A; else B; C end" gives one branch with labels 1 and Range(3, 5), and an
  // else list holding B and C.
  while (tok_.kind != Tok::Else && tok_.kind != Tok::End) {
    CaseBranch b;
    do {
      ExprPtr label = parseExpression();
      if (tok_.kind == Tok::DotDot) {
        auto range = node<Expr>(ExprKind::Range, tok_.where);
        advance();
        range->left = std::move(label);
        range->right = parseExpression();
        label = std::move(range);
      }
      b.labels.push_back(std::move(label));
    } while (accept(Tok::Comma));
    expect(Tok::Colon);
    b.body = parseStatement();
    s->branches.push_back(std::move(b));
    // A branch without a trailing semicolon must be the last one.
    if (!accept(Tok::Semicolon)) break;
  }
  if (tok_.kind == Tok::Else) {
    // The else part is a statement list ending at "end", wrapped in a Compound so it needs no
    // "begin".
    auto other = node<Stmt>(StmtKind::Compound, tok_.where);
    advance();
    parseStatementList(other->list, Tok::End);
    s->otherwise = std::move(other);
  }
  expect(Tok::End);
  return s;
}

StmtPtr Parser::parseFor() {
  auto s = node<Stmt>(StmtKind::For, tok_.where);
  expect(Tok::For);
  s->target = node<Expr>(ExprKind::Name, tok_.where);
  // The control variable is a single identifier; anything after it other than ':=' fails at the
  // next expect.
  s->target->text = expectIdentifier();
  expect(Tok::Assign);
  s->value = parseExpression();
  if (accept(Tok::Downto))
    s->downto = true;
  else
    expect(Tok::To);
  s->limit = parseExpression();
  expect(Tok::Do);
  s->body = parseStatement();
  return s;
}

StmtPtr Parser::parseWhile() {
  auto s = node<Stmt>(StmtKind::While, tok_.where);
  expect(Tok::While);
  s->value = parseExpression();
  expect(Tok::Do);
  s->body = parseStatement();
  return s;
}

StmtPtr Parser::parseRepeat() {
  auto s = node<Stmt>(StmtKind::Repeat, tok_.where);
  expect(Tok::Repeat);
  // Unlike while, repeat holds a statement list directly, ended by "until".
  parseStatementList(s->list, Tok::Until);
  expect(Tok::Until);
  s->value = parseExpression();
  return s;
}

StmtPtr Parser::parseTry() {
  auto s = node<Stmt>(StmtKind::Try, tok_.where);
  expect(Tok::Try);
  // The protected statements may end at "except" or at "finally".
  parseStatementList(s->list, Tok::Except, Tok::Finally);
  // Both parts may appear, finally first: "try A finally B except C end" sets both finally_part
  // and except_part.
  if (tok_.kind == Tok::Finally) {
    auto fin = node<Stmt>(StmtKind::Compound, tok_.where);
    advance();
    // A finally list may also end at "except", which then begins the except part.
    parseStatementList(fin->list, Tok::End, Tok::Except);
    s->finally_part = std::move(fin);
  }
  if (tok_.kind == Tok::Except) parseExceptPart(*s);
  expect(Tok::End);
  return s;
}

// except S1; S2 ... or except on [E:] T do S; ... [else S1; S2 ...]
void Parser::parseExceptPart(Stmt& s) {
  auto exc = node<Stmt>(StmtKind::Compound, tok_.where);
  // Skips "except"; except_part is created even when only "on" handlers follow, and then holds the
  // else statements, if any.
  advance();
  s.except_part = std::move(exc);
  auto is_on = [this] {
    // Requiring an identifier after "on" keeps a statement that starts with a variable named on,
    // such as "on := 1", from being read as a handler.
    return tok_.kind == Tok::Identifier && SameText(tok_.text, "on") &&
           peek().kind == Tok::Identifier;
  };
  if (!is_on()) {
    parseStatementList(s.except_part->list, Tok::End);
    return;
  }
  while (is_on()) {
    ExceptHandler h;
    advance();
    h.where = tok_.where;
    h.class_name = expectIdentifier();
    // In "on E: Exception do", the first name moves to var and where moves to the class name;
    // without a colon, var stays empty.
    if (accept(Tok::Colon)) {
      h.var = std::move(h.class_name);
      h.where = tok_.where;
      h.class_name = expectIdentifier();
    }
    expect(Tok::Do);
    h.body = parseStatement();
    s.handlers.push_back(std::move(h));
    // A handler without a following semicolon ends the list.
    if (!accept(Tok::Semicolon)) break;
  }
  // An "else" after the handlers collects the fallback statements into except_part, and
  // handlers_else tells them apart from a plain except block.
  if (accept(Tok::Else)) {
    s.handlers_else = true;
    parseStatementList(s.except_part->list, Tok::End);
  }
}

// raise; or raise ExceptionObject
StmtPtr Parser::parseRaise() {
  auto s = node<Stmt>(StmtKind::Raise, tok_.where);
  expect(Tok::Raise);
  // The same tokens that end a statement mark a bare "raise" without an object.
  if (tok_.kind != Tok::Semicolon && tok_.kind != Tok::End && tok_.kind != Tok::Else &&
      tok_.kind != Tok::Until && tok_.kind != Tok::Except && tok_.kind != Tok::Finally &&
      tok_.kind != Tok::Eof)
    s->target = parseExpression();
  return s;
}

// with a, b do S is with a do with b do S.
StmtPtr Parser::parseWith() {
  auto s = node<Stmt>(StmtKind::With, tok_.where);
  expect(Tok::With);
  s->value = parseExpression();
  // The comma is relabelled as "with" so that the recursive call's expect consumes it: "with a, b
  // do S" becomes With(a, With(b, S)).
  if (tok_.kind == Tok::Comma) {
    tok_.kind = Tok::With;  // the rest of the list reads as a nested with
    // Each listed expression adds a level, which bounds the recursion for long lists.
    enter();
    s->body = parseWith();
    leave();
    return s;
  }
  expect(Tok::Do);
  s->body = parseStatement();
  return s;
}

StmtPtr Parser::parseSimpleStatement() {
  SourcePos where = tok_.where;
  // Only an identifier or '(' can start a simple statement.
  if (tok_.kind != Tok::Identifier && tok_.kind != Tok::LParen) unexpected("Statement");
  // parseFactor reads the whole designator, including fields, indexes and calls.
  ExprPtr target = parseFactor();
  if (accept(Tok::Assign)) {
    auto s = node<Stmt>(StmtKind::Assign, where);
    s->target = std::move(target);
    s->value = parseExpression();
    return s;
  }
  // Without ':=' the designator itself is the statement, so "Foo;" and "Obj.Run(1);" both become
  // Call statements, with or without parentheses.
  auto s = node<Stmt>(StmtKind::Call, where);
  s->target = std::move(target);
  return s;
}

// ---- expressions -----------------------------------------------------------

ExprPtr Parser::parseExpression() {
  // depth_ is restored on return rather than through leave, which undoes the initial enter and one
  // enter per relational operator together.
  int saved = depth_;
  enter();
  ExprPtr left = parseSimpleExpression();
  // Relational operators chain to the left: "a = b = c" parses as "(a = b) = c".
  while (IsRelational(tok_.kind)) {
    Tok op = tok_.kind;
    SourcePos where = tok_.where;
    advance();
    enter();
    left = binary(op, std::move(left), parseSimpleExpression(), where);
  }
  depth_ = saved;
  return left;
}

// Works one level tighter on the same scheme: "a + b * c" becomes Binary(+, a, Binary(*, b, c))
// because the right operand is a whole term.
ExprPtr Parser::parseSimpleExpression() {
  int saved = depth_;
  ExprPtr left = parseTerm();
  while (IsAdditive(tok_.kind)) {
    Tok op = tok_.kind;
    SourcePos where = tok_.where;
    advance();
    enter();
    left = binary(op, std::move(left), parseTerm(), where);
  }
  depth_ = saved;
  return left;
}

ExprPtr Parser::parseTerm() {
  int saved = depth_;
  ExprPtr left = parseFactor();
  while (IsMultiplicative(tok_.kind)) {
    Tok op = tok_.kind;
    SourcePos where = tok_.where;
    advance();
    enter();
    left = binary(op, std::move(left), parseFactor(), where);
  }
  depth_ = saved;
  return left;
}

ExprPtr Parser::parseFactor() {
  enter();
  SourcePos where = tok_.where;
  ExprPtr e;
  switch (tok_.kind) {
    case Tok::IntLiteral:
      e = node<Expr>(ExprKind::Int, where);
      e->int_value = tok_.int_value;
      advance();
      break;
    case Tok::FloatLiteral:
      e = node<Expr>(ExprKind::Float, where);
      e->float_value = tok_.float_value;
      advance();
      break;
    case Tok::StringLiteral:
      e = node<Expr>(ExprKind::Str, where);
      // With a string pool the literal text goes through strings_->Take; otherwise a value is made
      // directly from the token text.
      e->str = strings_ ? strings_->Take(std::string(tok_.text)) : Value::S(tok_.text);
      advance();
      break;
    case Tok::Nil:
      e = node<Expr>(ExprKind::Nil, where);
      advance();
      break;
    case Tok::Identifier:
      e = node<Expr>(ExprKind::Name, where);
      e->text = tok_.text;
      advance();
      e = parseDesignator(std::move(e));
      break;
    case Tok::LParen:
      advance();
      e = parseExpression();
      // A comma, or a colon after a bare name, turns the parentheses into an aggregate: "(1, 2)"
      // or "(X: 1; Y: 2)".
      if (tok_.kind == Tok::Comma || (tok_.kind == Tok::Colon && e->kind == ExprKind::Name)) {
        e = parseAggregate(std::move(e), where);
        break;
      }
      expect(Tok::RParen);
      // A parenthesized expression can take suffixes, e.g. "(p).Field" or "(a)[i]".
      e = parseDesignator(std::move(e));
      break;
    case Tok::LBracket:
      e = parseSetLiteral();
      break;
    case Tok::Not:
    case Tok::Minus:
    case Tok::Plus:
    case Tok::At: {
      Tok op = tok_.kind;
      advance();
      e = node<Expr>(ExprKind::Unary, where);
      e->op = op;
      // A unary operator takes a single factor, so "-a * b" parses as "(-a) * b" and "not a = b"
      // as "(not a) = b".
      e->left = parseFactor();
      break;
    }
    default:
      // unexpected throws, so e is never returned null.
      unexpected("Expression");
  }
  leave();
  return e;
}

ExprPtr Parser::parseDesignator(ExprPtr base) {
  int saved = depth_;
  // enter runs after each suffix, so "a.b.c[1](x)" adds one level per suffix; depth_ is restored
  // once no suffix follows.
  for (;; enter()) {
    SourcePos where = tok_.where;
    if (accept(Tok::Dot)) {
      auto e = node<Expr>(ExprKind::Field, where);
      e->text = expectIdentifier();
      e->left = std::move(base);
      base = std::move(e);
    } else if (accept(Tok::LBracket)) {
      auto e = node<Expr>(ExprKind::Index, where);
      e->left = std::move(base);
      // Several indexes in one bracket, as in "m[i, j]", become the items of one Index node.
      parseArguments(e->items, Tok::RBracket);
      base = std::move(e);
    } else if (accept(Tok::LParen)) {
      auto e = node<Expr>(ExprKind::Call, where);
      e->left = std::move(base);
      // parens marks an explicit argument list, so "F()" differs from a bare "F" even when it has
      // no items.
      e->parens = true;
      if (tok_.kind != Tok::RParen)
        parseArguments(e->items, Tok::RParen);
      else
        advance();
      base = std::move(e);
    } else {
      depth_ = saved;
      return base;
    }
  }
}

void Parser::parseArguments(ExprList& out, Tok close) {
  // At least one argument is required, so an empty "[]" index is an error; an empty "()" is
  // handled by the caller before this point.
  do out.push_back(parseExpression());
  while (accept(Tok::Comma));
  expect(close);
}

// The rest of "(a, b, c)" or "(Name: a; Other: b)" after its first expression.
ExprPtr Parser::parseAggregate(ExprPtr first, SourcePos where) {
  auto e = node<Expr>(ExprKind::Aggregate, where);
  // The positional form keeps the first expression as the first item and reads the rest after
  // commas.
  if (tok_.kind == Tok::Comma) {
    e->items.push_back(std::move(first));
    while (accept(Tok::Comma)) e->items.push_back(parseExpression());
    expect(Tok::RParen);
    return e;
  }
  // In the named form each item becomes a FieldValue, with the field name in text and the value in
  // left; a semicolon before ')' is allowed.
  for (;;) {
    auto field = node<Expr>(ExprKind::FieldValue, first->where);
    field->text = first->text;
    expect(Tok::Colon);
    field->left = parseExpression();
    e->items.push_back(std::move(field));
    if (!accept(Tok::Semicolon) || tok_.kind == Tok::RParen) break;
    first = node<Expr>(ExprKind::Name, tok_.where);
    first->text = expectIdentifier();
  }
  expect(Tok::RParen);
  return e;
}

ExprPtr Parser::parseSetLiteral() {
  auto e = node<Expr>(ExprKind::SetLit, tok_.where);
  expect(Tok::LBracket);
  // "[]" is an empty set with no items.
  if (accept(Tok::RBracket)) return e;
  do {
    ExprPtr item = parseExpression();
    // Elements may be ranges: "[1, 3..5]" yields Int(1) and Range(3, 5).
    if (tok_.kind == Tok::DotDot) {
      auto range = node<Expr>(ExprKind::Range, tok_.where);
      advance();
      range->left = std::move(item);
      range->right = parseExpression();
      item = std::move(range);
    }
    e->items.push_back(std::move(item));
  } while (accept(Tok::Comma));
  expect(Tok::RBracket);
  return e;
}

}  // namespace kalvex::script
