#pragma once
// The syntax tree the parser builds and the code generator walks. Nodes own their children;
// a node from a NodeArena is only destroyed when its owner goes, its memory stays the arena's.

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <utility>
#include <vector>

#include "script/token.h"
#include "script/value.h"

namespace kalvex::script {

struct Expr;
struct Stmt;
struct ProcHeading;
struct TypeExpr;
struct ProcDecl;

struct NodeDelete {
  template <class T>
  void operator()(T* node) const {
    if (node->in_arena)
      node->~T();
    else
      delete node;
  }
};
using ExprPtr = std::unique_ptr<Expr, NodeDelete>;
using StmtPtr = std::unique_ptr<Stmt, NodeDelete>;
using TypeExprPtr = std::unique_ptr<TypeExpr, NodeDelete>;
using ProcDeclPtr = std::unique_ptr<ProcDecl, NodeDelete>;
struct Decl;
using DeclPtr = std::unique_ptr<Decl, NodeDelete>;
// Lists of a node: from the tree's NodeArena when it has one.
using ExprList = std::pmr::vector<ExprPtr>;
using StmtList = std::pmr::vector<StmtPtr>;
using DeclList = std::pmr::vector<DeclPtr>;

enum class ExprKind {
  Int,
  Float,
  Str,
  Nil,
  Name,
  Unary,
  Binary,
  Call,
  Index,
  Field,
  SetLit,
  Range,
  Aggregate,  // (a, b, c) or (Name: a; Other: b): a typed constant's array or record
  FieldValue  // Name: value inside a record Aggregate; text the field, left the value
};

struct Expr {
  ExprKind kind;
  SourcePos where;
  int64_t int_value = 0;
  double float_value = 0;
  std::string text;  // Name: identifier; Field: member name
  Value str;         // Str: the string constant
  Tok op = Tok::Eof;
  ExprPtr left;         // Unary operand, Binary left, callee, indexed or record value
  ExprPtr right;        // Binary right, Range high end
  ExprList items;       // call arguments, indices, set elements
  bool parens = false;  // Call written with parentheses
  bool in_arena = false;

  Expr(ExprKind k, SourcePos w, std::pmr::memory_resource* lists = std::pmr::new_delete_resource())
      : kind(k), where(w), items(lists) {}
};

// The type name of the second and later names of a group ("A, B: T"): the group's type.
inline constexpr const char* kSameType = "\x01same";

enum class TypeExprKind {
  Named,
  StaticArray,
  DynArray,
  ArrayOfConst,
  Record,
  Enum,
  Subrange,
  Set,
  Procedural
};

struct ParamDecl;

struct FieldDecl {
  std::string name;
  SourcePos where;
  TypeExprPtr type;
};

struct TypeExpr {
  TypeExprKind kind;
  SourcePos where;
  std::string name;                                 // Named
  std::vector<std::pair<ExprPtr, ExprPtr>> ranges;  // StaticArray dimensions, or a single Subrange
  std::vector<std::string> range_types;  // StaticArray dimensions given by an ordinal type name
  TypeExprPtr element;                   // arrays, sets
  std::vector<FieldDecl> fields;         // Record
  std::vector<std::pair<std::string, SourcePos>> names;  // Enum
  std::unique_ptr<ProcHeading> heading;                  // Procedural: parameters and result
  bool in_arena = false;

  TypeExpr(TypeExprKind k, SourcePos w) : kind(k), where(w) {}
  ~TypeExpr();
};

enum class StmtKind {
  Empty,
  Compound,
  Assign,
  Call,
  If,
  Case,
  For,
  While,
  Repeat,
  Try,
  With,
  Raise
};

struct CaseBranch {
  std::vector<ExprPtr> labels;  // values or Range expressions
  StmtPtr body;
};

// "on [Name:] ClassName do Statement" in an except part.
struct ExceptHandler {
  std::string var;  // empty when the handler names no variable
  std::string class_name;
  SourcePos where;
  StmtPtr body;
};

struct Stmt {
  StmtKind kind;
  SourcePos where;
  ExprPtr target;  // Assign target, Call expression, For variable, Raise object (or null)
  ExprPtr
      value;  // Assign value, If/While/Repeat/Case condition or selector, For start, With record
  ExprPtr limit;  // For end
  bool downto = false;
  StmtPtr body;       // If then, For/While body
  StmtPtr otherwise;  // If else, Case else (Compound)
  StmtList list;      // Compound, Repeat body, Try body
  std::vector<CaseBranch> branches;
  StmtPtr except_part;                  // Try: Compound or null
  StmtPtr finally_part;                 // Try: Compound or null
  std::vector<ExceptHandler> handlers;  // Try: the except part's "on" clauses
  bool handlers_else = false;           // Try: the except part after them is an "else" part
  bool in_arena = false;

  Stmt(StmtKind k, SourcePos w, std::pmr::memory_resource* lists = std::pmr::new_delete_resource())
      : kind(k), where(w), list(lists) {}
};

enum class ParamMode { Value, Const, Var, Out };

struct ParamDecl {
  std::string name;
  SourcePos where;
  ParamMode mode = ParamMode::Value;
  TypeExprPtr type;  // null: an untyped parameter
  ExprPtr default_value;
};

struct ConstDecl {
  std::string name;
  SourcePos where;
  TypeExprPtr type;  // typed constant, optional
  ExprPtr value;
};

struct VarDecl {
  std::pmr::vector<std::pair<std::string, SourcePos>> names;
  TypeExprPtr type;
  ExprPtr init;
};

struct TypeDecl {
  std::string name;
  SourcePos where;
  TypeExprPtr type;
};

// One item of a declaration part or of the script's top level, in source order.
struct Decl {
  enum Kind { Const, Type, Var, Proc, Statement } kind;
  explicit Decl(Kind k, std::pmr::memory_resource* lists = std::pmr::new_delete_resource())
      : kind(k), var_decl{std::pmr::vector<std::pair<std::string, SourcePos>>(lists), {}, {}} {}
  ConstDecl const_decl;
  TypeDecl type_decl;
  VarDecl var_decl;
  ProcDeclPtr proc;
  StmtPtr statement;  // top-level statement of a script without a main "begin"
  bool in_arena = false;
};

struct ProcHeading {
  std::string name;
  SourcePos where;
  bool is_function = false;
  std::pmr::vector<ParamDecl> params;
  TypeExprPtr result;

  explicit ProcHeading(std::pmr::memory_resource* lists = std::pmr::new_delete_resource())
      : params(lists) {}
};

inline TypeExpr::~TypeExpr() = default;

struct ProcDecl {
  ProcHeading heading;
  bool forward = false;
  DeclList decls;
  StmtPtr body;  // Compound; null for a forward declaration
  SourcePos end_where;
  bool in_arena = false;

  explicit ProcDecl(std::pmr::memory_resource* lists = std::pmr::new_delete_resource())
      : heading(lists), decls(lists) {}
};

struct ProgramAst {
  DeclList items;     // declarations and top-level statements in source order
  StmtPtr main_body;  // the "begin ... end." block, or null

  explicit ProgramAst(std::pmr::memory_resource* lists = std::pmr::new_delete_resource())
      : items(lists) {}
};

}  // namespace kalvex::script
