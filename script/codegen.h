#pragma once
// Turns the syntax tree into byte code: resolves names and types, reports
// semantic errors, hints and warnings, and fills a Program.

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/ast.h"
#include "script/chunk_list.h"
#include "script/diagnostics.h"
#include "script/name_table.h"
#include "script/opcodes.h"
#include "script/program.h"
#include "script/types.h"

namespace kalvex::script {

struct MemberInfo;

struct HostFunctionSpec {
  const ProcHeading& heading;
  HostFunction fn;
};

struct HostVariableSpec {
  std::string_view name;
  std::string_view type_name;
};

class CodeGenerator {
 public:
  CodeGenerator(Diagnostics& diag, Program& out);
  ~CodeGenerator();

  // Host functions and variables join the system scope before the script is compiled.
  // Makes room up front for `count` host functions and variables.
  void ReserveHostNames(size_t count) { scopes_[0].Reserve(count); }
  void DeclareHostFunction(HostFunctionSpec spec);
  void DeclareHostVariable(const HostVariableSpec& spec, SourcePos where);
  void Generate(ProgramAst& ast);
  // Each global variable's name and slot (host and script variables) in the order they
  // were declared; a name found again later hides the earlier one.
  std::vector<std::pair<std::string, int>>& GlobalSlots() { return global_slots_; }
  // The type of a global slot, to convert the values a host sets.
  Type* GlobalType(int slot) const { return global_types_[slot]; }

 private:
  struct ParamInfo {
    std::string name;
    Type* type;
    ParamMode mode;
    std::optional<Value> default_value;
  };
  struct Routine {
    std::string name;
    SourcePos where;
    std::vector<ParamInfo> params;
    Type* result = nullptr;  // null for procedures
    int index = -1;          // procedure number, or host function index
    bool host = false;
    bool defined = false;
    int level = 1;  // 1 for a routine of the script, 2 and more for nested ones
  };
  struct Symbol {
    enum Kind { Var, Const, TypeName, Proc, ResultVar } kind;
    std::string name;
    SourcePos where;
    Type* type = nullptr;
    bool global = false;
    int slot = -1;
    bool by_ref = false;
    bool read_only = false;
    bool hint_unused = false;
    bool used = false;
    Value value;
    Routine* routine = nullptr;
    bool shared = false;  // one of the engine's own, shared by every compile: never written
    int level = 0;        // the routine nesting level it was declared at (0: the script)
  };
  using Scope = NameTable<Symbol>;
  // The engine's own types and constants, built once.
  struct SharedSystem {
    TypeTable types;
    std::deque<Symbol> symbols;
    Scope scope;
  };
  struct Loop {
    std::vector<int> breaks;
    std::vector<int> continues;
    size_t try_depth;
  };
  struct TryContext {
    enum Kind { ExceptBody, FinallyBody, InExcept, InFinally } kind;
    const Stmt* finally_part;
  };
  struct Function {
    int proc;          // index into out_.procs, which grows while routines are declared
    Routine* routine;  // null for the main body
    int next_slot;
    int level = 0;  // 0 the main body, 1 a routine of the script, 2 a routine inside it ...
    int result_slot = -1;
    bool result_set = false;
    std::vector<Loop> loops;
    std::vector<TryContext> tries;
    int last_line = -1;
    std::vector<int> starts;  // where each instruction begins, for folding
    int barrier = 0;          // the last jump target: folding never reaches before it
  };
  // A one-entry argument list kept on the stack: an indexed property takes its index as one.
  struct OneArg {
    alignas(std::max_align_t) std::byte room[64];
    std::pmr::monotonic_buffer_resource memory{room, sizeof room, std::pmr::null_memory_resource()};
    ExprList list{&memory};
  };
  struct ConstValue {
    Type* type;
    Value value;
  };

  // declarations (codegen.cpp)
  static const SharedSystem& sharedSystem();
  // What names find changes: lookups remembered so far no longer hold.
  void scopesChanged() { ++scope_generation_; }
  Symbol* declare(Symbol::Kind kind, std::string_view name, SourcePos where);
  Symbol* lookup(std::string_view name);
  static void markUsed(Symbol* s) {
    if (!s->shared) s->used = true;
  }
  void genDecl(Decl& d, bool global);
  void genConst(ConstDecl& c);
  // typed constants (codegen_consts.cpp): the value of `e` as a `t`, or null after an error
  std::optional<Value> typedConst(Expr& e, Type* t);
  std::optional<Value> arrayConst(Expr& e, Type* t);
  std::optional<Value> recordConst(Expr& e, Type* t);
  void genVar(VarDecl& v, bool global);
  void genProc(ProcDecl& p);
  Routine* declareRoutine(const ProcHeading& h, bool host);
  bool sameSignature(const Routine& a, const Routine& b) const;
  void finishFunction(Scope& scope);
  void pushScope();
  void popScope();
  int newTemp() { return fn_->next_slot++; }
  Value prototype(Type* t);
  int addConstant(Value v);

  // types (codegen_types.cpp)
  Type* resolveType(TypeExpr* t, Type* previous = nullptr);
  Type* namedType(std::string_view name, SourcePos where);
  Type* arrayType(TypeExpr* t);
  Type* recordType(TypeExpr* t);
  Type* enumType(TypeExpr* t);
  Type* subrangeType(TypeExpr* t);
  Type* setType(TypeExpr* t);
  Type* proceduralType(const std::vector<ParamInfo>& params, Type* result);
  Type* proceduralType(const Routine& r) { return proceduralType(r.params, r.result); }
  std::vector<ParamInfo> paramInfos(const ProcHeading& h);
  bool sameType(const Type* a, const Type* b) const;
  bool sameOrdinal(const Type* a, const Type* b) const;
  bool assignable(const Type* from, const Type* to) const;
  void convert(Type* from, Type* to, SourcePos where);
  std::optional<ConstValue> evalConst(Expr& e);
  std::optional<ConstValue> evalConstBinary(Expr& e);
  Type* intTypeFor(int64_t v);

  // statements (codegen_stmt.cpp)
  void genStmt(Stmt& s);
  void genAssign(Stmt& s);
  void genAssignName(Expr& target, Expr& value, Stmt& s);
  void genAssignField(Expr& target, Expr& value);
  void genAssignIndex(Expr& target, Expr& value);
  bool genStoreIndexVar(Expr& target, Expr& value);
  bool genAppend(Stmt& s, Symbol* target);
  void genIf(Stmt& s);
  void genCase(Stmt& s);
  void genFor(Stmt& s);
  void genWhile(Stmt& s);
  void genRepeat(Stmt& s);
  void genTry(Stmt& s);
  void genExceptPart(Stmt& s);
  void genRaiseStmt(Stmt& s);
  void genWith(Stmt& s);
  void rewriteWith(Stmt& s, const std::function<bool(const std::string&)>& member,
                   const std::string& hidden);
  void rewriteWith(Expr& e, const std::function<bool(const std::string&)>& member,
                   const std::string& hidden);
  void genCallStmt(Stmt& s);
  void genExit(SourcePos where);
  void genBreak(bool is_continue, SourcePos where);
  void leaveTries(size_t down_to);
  void genCondition(Expr& e);
  void storeTo(Symbol* sym);
  // How many enclosing routines out a local of an enclosing routine lives; 0 for own ones.
  int outerHops(const Symbol* sym) const { return sym->global ? 0 : fn_->level - sym->level; }

  // expressions (codegen_expr.cpp)
  Type* genExpr(Expr& e);
  Type* genName(Expr& e);
  Type* genUnary(Expr& e);
  Type* genBinary(Expr& e);
  Type* genArith(Expr& e, Type* l, Type* r);
  Type* genCompare(Expr& e, Type* l, Type* r);
  Type* genIn(Expr& e);
  Type* genSetLiteral(Expr& e);
  Type* setOf(Type* element);
  std::optional<ConstValue> evalConstSet(Expr& e);
  Type* genIndex(Expr& e);
  static int64_t LowBound(const Type* array);
  std::optional<int32_t> arrayVariable(int start, const Type* t);
  static std::optional<int32_t> ArrayOperand(Op load, int32_t slot, const Type* t);
  Type* genField(Expr& e);
  Type* genRef(Expr& e);
  // Whether the field or element `e` lies in a typed constant (its value is the program's own).
  bool inConstant(const Expr& e);
  Type* loadSymbol(Symbol* sym, SourcePos where);
  Type* genLiteral(const ConstValue& c);

  // calls (codegen_call.cpp)
  Type* genCall(Expr& callee, ExprList* args, SourcePos where, bool parens);
  Type* genRoutineCall(Routine* r, ExprList* args, SourcePos where);
  Type* genProcVarCall(Symbol* var, ExprList* args, SourcePos where);
  // A value for a target of type `to`: a routine's name stands for the routine there.
  Type* genValueFor(Expr& e, Type* to);
  Type* genRoutineValue(Expr& name, SourcePos where);
  void genArgument(const ParamInfo& p, Expr& arg);
  bool fitsOpenArray(const Type* arg, const Type* param) const;
  Type* genOpenArray(Expr& set, Type* element);
  Type* genBuiltin(const std::string& name, ExprList* args, SourcePos where, bool* handled);
  Type* genSpecial(const std::string& name, ExprList& args, SourcePos where, bool* handled);
  void genLetterArgument(char letter, Expr& arg);
  Type* genTableBuiltin(int first, int count, ExprList& args, SourcePos where);
  Type* genTypeCast(Type* to, ExprList& args, SourcePos where);
  Type* genMemberCall(Expr& object_expr, const std::string& name, ExprList* args, SourcePos where);
  Type* genMember(const MemberInfo* m, ExprList* args, SourcePos where);

  // standard routines with code of their own (codegen_builtins.cpp)
  bool argCount(ExprList& args, size_t n, SourcePos where);
  Type* genExitCall(ExprList& args, const std::string& key, SourcePos where);
  Type* genLoopJump(ExprList& args, const std::string& key, SourcePos where);
  Type* genLength(ExprList& args, const std::string& key, SourcePos where);
  Type* genSetLength(ExprList& args, const std::string& key, SourcePos where);
  Type* genLowHigh(ExprList& args, const std::string& key, SourcePos where);
  Type* genIncDec(ExprList& args, const std::string& key, SourcePos where);
  Type* genOrdinal(ExprList& args, const std::string& key, SourcePos where);
  Type* genAssigned(ExprList& args, const std::string& key, SourcePos where);
  Type* genRaise(ExprList& args, const std::string& key, SourcePos where);
  Type* genIncludeExclude(ExprList& args, const std::string& key, SourcePos where);
  Type* genIntToHex(ExprList& args, const std::string& key, SourcePos where);
  Type* genSizeOf(ExprList& args, const std::string& key, SourcePos where);
  static int64_t SizeOf(const Type* t);
  static int64_t Alignment(const Type* t);
  Type* genAbs(ExprList& args, const std::string& key, SourcePos where);
  Type* typeOfLetter(char c);
  void genPropertyStore(const MemberInfo* m, const std::string& name,
                        const std::vector<Expr*>& indices, Expr& value, SourcePos where);
  void genIndexedStore(Type* t, Expr& target, size_t first_index, Expr& value);

  // emission
  ProcCode& code() { return out_.procs[fn_->proc]; }
  int here() { return static_cast<int>(code().code.size()); }
  int emit(Op op);
  int emit(Op op, int32_t a);
  int emit(Op op, int32_t a, int32_t b);
  int emit(Op op, int32_t a, int32_t b, int32_t c);
  int fuseStore(int32_t dest);
  int fuseCompareJump(Op jump);
  int fuseLocalAdd(bool subtract);
  // Takes out the instructions that start at `dropped` (ascending) from the straight code
  // at the end of the routine, closing the gaps.
  void dropInstructions(const std::vector<int>& dropped);
  // Whether the instructions from `from` on call no routine (and, with `range_errors_only`,
  // fail with nothing but an array range error).
  bool plainCode(int from, bool range_errors_only) const;
  void patchTo(int instr, int target, int operand = 1);
  void patchHere(int instr, int operand = 1) { patchTo(instr, here(), operand); }
  void markLine(const SourcePos& where);
  void error(const SourcePos& where, const std::string& text) { diag_.Error(where, text); }

  Diagnostics& diag_;
  Program& out_;
  TypeTable types_;
  ChunkList<Symbol> symbols_;  // every symbol this compile declares
  // 0 the host's part of the system scope (the engine's own part is shared), 1 globals,
  // 2 the routine being compiled
  std::vector<Scope> scopes_;
  std::vector<Scope> spare_scopes_;  // emptied routine scopes, kept for their room
  std::vector<int> spare_starts_;    // the last routine's instruction starts, for their room
  ChunkList<Routine> routines_;
  std::vector<Type*> global_types_;
  std::vector<std::pair<std::string, int>> global_slots_;
  int64_t static_cells_ = 0;
  // The last symbols names found, by hash; an entry holds while scope_generation_ stays.
  struct RecentLookup {
    uint32_t hash = 0;
    uint32_t generation = 0;
    Symbol* symbol = nullptr;
  };
  std::array<RecentLookup, 64> recent_lookups_{};
  uint32_t scope_generation_ = 1;
  Function main_;
  Function* fn_ = nullptr;
};

}  // namespace kalvex::script
