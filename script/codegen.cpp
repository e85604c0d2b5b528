/*
 * Builds a Program's byte code from the syntax tree. Declarations go into a stack of name scopes
 * (host, globals, the routine being compiled), and names are found through a small cache keyed by
 * hash and scope generation. Routines get procedure numbers when declared, and global-level
 * forward declarations are completed by their later bodies. Variables get global slots or frame
 * slots. Instructions are appended through emit, which records where each one starts and folds
 * short patterns as they are written, while patchTo moves a barrier to each jump target so no
 * folding reaches across it. Host functions and variables must be declared before Generate, since
 * declaring them replaces the globals scope with an empty one.
 */
#include "script/codegen.h"

#include <algorithm>
#include <climits>

#include "platform/text/text_compare.h"
#include "script/objects.h"

namespace kalvex::script {

namespace {

// The records and static arrays a program declares may hold this many cells in all.
constexpr int64_t kMaxStaticCells = 4 << 20;
// Room for a routine's code up front, so a typical one is not moved as it grows.
constexpr size_t kCodeReserve = 192;

}  // namespace

// Scope 0 takes host names and scope 1 the script's globals. The main body is made first as
// procedure 0, so every routine declared later gets a higher index.
CodeGenerator::CodeGenerator(Diagnostics& diag, Program& out) : diag_(diag), out_(out) {
  scopes_.resize(2);
  out_.AddProc().name = "main";
  main_.proc = 0;
  main_.routine = nullptr;
  main_.next_slot = 0;
  fn_ = &main_;
}

CodeGenerator::~CodeGenerator() = default;

// Its symbols are only read (markUsed leaves them alone) and their values hold no heap
// object, so compiles on several threads share them safely.
const CodeGenerator::SharedSystem& CodeGenerator::sharedSystem() {
  // Built on the first call and never freed; a function-local static is initialized once even when
  // several threads compile at the same time.
  static const SharedSystem* shared = [] {
    auto* system = new SharedSystem();
    // Every engine symbol is global and marked shared, so markUsed never writes to it.
    auto add = [system](Symbol::Kind kind, const std::string& name, Type* type, Value v) {
      Symbol& s = system->symbols.emplace_back();
      s.kind = kind;
      s.name = name;
      s.type = type;
      s.value = std::move(v);
      s.global = true;
      s.shared = true;
      system->scope.Put(s.name, &s);
    };
    TypeTable& t = system->types;
    for (const auto& [name, type] : t.Named()) add(Symbol::TypeName, name, type, Value());
    add(Symbol::Const, "True", t.boolean, Value::I(1));
    add(Symbol::Const, "False", t.boolean, Value::I(0));
    add(Symbol::Const, "MaxInt", t.integer, Value::I(INT32_MAX));
    add(Symbol::Const, "erCustomError", t.integer, Value::I(1));
    add(Symbol::Const, "erException", t.integer, Value::I(2));
    add(Symbol::Const, "Pi", t.extended, Value::F(3.14159265358979323846));
    static constexpr std::pair<const char*, int> kFileModes[] = {
        {"fmCreate", 0xFF00},      {"fmOpenRead", 0},          {"fmOpenWrite", 1},
        {"fmOpenReadWrite", 2},    {"fmShareExclusive", 0x10}, {"fmShareDenyWrite", 0x20},
        {"fmShareDenyNone", 0x40}, {"soFromBeginning", 0},     {"soFromCurrent", 1},
        {"soFromEnd", 2}};
    static constexpr std::pair<const char*, int> kTokens[] = {
        {"toEOF", 0}, {"toSymbol", 1}, {"toString", 2}, {"toInteger", 3}, {"toFloat", 4}};
    for (const auto& [name, value] : kTokens)
      add(Symbol::Const, name, t.char_type, Value::I(value));
    for (const auto& [name, value] : kFileModes)
      add(Symbol::Const, name, t.integer, Value::I(value));
    // Each value's constant is its position before it is appended, so values count up from 0 and
    // high ends at count - 1. For example, TDuplicates gives dupIgnore 0, dupAccept 1, dupError 2
    // and high 2.
    auto add_enum = [&](const char* name, std::initializer_list<const char*> values) {
      Type* e = t.Make(TypeKind::Enum, name);
      for (const char* v : values) {
        add(Symbol::Const, v, e, Value::I(static_cast<int64_t>(e->enum_names.size())));
        e->enum_names.push_back(v);
      }
      e->high = static_cast<int64_t>(e->enum_names.size()) - 1;
      add(Symbol::TypeName, name, e, Value());
      return e;
    };
    // TReplaceFlags is a set whose element type is the TReplaceFlag enum made on the next line.
    Type* flags = t.Make(TypeKind::Set, "TReplaceFlags");
    flags->element = add_enum("TReplaceFlag", {"rfReplaceAll", "rfIgnoreCase"});
    add(Symbol::TypeName, "TReplaceFlags", flags, Value());
    add_enum("TDuplicates", {"dupIgnore", "dupAccept", "dupError"});
    add_enum("TFloatFormat", {"ffGeneral", "ffExponent", "ffFixed", "ffNumber", "ffCurrency"});
    return system;
  }();
  return *shared;
}

CodeGenerator::Symbol* CodeGenerator::declare(Symbol::Kind kind, std::string_view name,
                                              SourcePos where) {
  Symbol& sym = symbols_.emplace_back();
  sym.kind = kind;
  sym.name = name;
  sym.where = where;
  // A symbol counts as global while only the host and globals scopes are open; level records the
  // routine depth that outerHops subtracts from.
  sym.global = scopes_.size() <= 2;
  sym.level = fn_ ? fn_->level : 0;
  // The later declaration is the one names find.
  bool duplicate = scopes_.back().Put(sym.name, &sym) != nullptr;
  scopesChanged();
  // Scope 0 is only filled while host declarations have shrunk the list to one scope, so a
  // repeated host name silently replaces the earlier one. Anywhere else a repeat is an error,
  // though the new symbol still wins.
  if (duplicate && scopes_.size() > 1)
    error(where, "Duplicate identifier '" + std::string(name) + "'");
  return &sym;
}

CodeGenerator::Symbol* CodeGenerator::lookup(std::string_view name) {
  uint32_t hash = FoldedNameHash(name);
  // Hits come from a 64-entry cache indexed by hash % 64. An entry counts only if it was stored in
  // the current generation and holds the same folded name; any declare, push or pop bumps the
  // generation and voids every entry at once.
  RecentLookup& recent = recent_lookups_[hash % recent_lookups_.size()];
  if (recent.symbol && recent.generation == scope_generation_ && recent.hash == hash &&
      SameFoldedName(recent.symbol->name, name))
    return recent.symbol;
  Symbol* found = nullptr;
  // Innermost scope first, so a routine's names hide globals, globals hide host names, and the
  // engine's shared names are searched last.
  for (auto it = scopes_.rbegin(); it != scopes_.rend() && !found; ++it)
    found = it->Find(name, hash);
  if (!found) found = sharedSystem().scope.Find(name, hash);
  // Only hits are cached; a miss is searched in full every time.
  if (found) recent = RecentLookup{hash, scope_generation_, found};
  return found;
}

// Each call appends, even when an equal value is already in the pool, and returns the new entry's
// index.
int CodeGenerator::addConstant(Value v) {
  out_.constants.push_back(std::move(v));
  return static_cast<int>(out_.constants.size()) - 1;
}

// The start value of a variable of type t. Records and static arrays become fresh aggregates
// filled recursively, a float is 0.0, and any other type gets a default Value.
Value CodeGenerator::prototype(Type* t) {
  if (t->kind == TypeKind::Record) {
    auto* agg = new AggObj(true);
    Value v = Value::Heap(Value::Agg, agg);
    for (const Field& f : t->fields) agg->items.push_back(prototype(f.type));
    return v;
  }
  if (t->kind == TypeKind::StaticArray) {
    auto* agg = new AggObj(true);
    Value v = Value::Heap(Value::Agg, agg);
    Value item = prototype(t->element);
    agg->items.reserve(static_cast<size_t>(t->Length()));
    // The element prototype is cloned per element, so no two elements share a heap object.
    for (int64_t i = 0; i < t->Length(); ++i) agg->items.push_back(CloneValue(item));
    return v;
  }
  if (t->kind == TypeKind::Float) return Value::F(0);
  return Value();
}

// ---- host declarations -----------------------------------------------------

void CodeGenerator::DeclareHostFunction(HostFunctionSpec spec) {
  // Dropping to one scope makes declareRoutine put the function in the host scope. Growing back
  // adds a new, empty globals scope, which is why host names must come before Generate.
  scopes_.resize(1);  // host functions belong to the system scope
  scopesChanged();
  Routine* r = declareRoutine(spec.heading, true);
  scopes_.resize(2);
  scopesChanged();
  if (!r) return;
  // Host routines get no procedure. Their index is their position in out_.hosts, which grows in
  // step with host_names.
  r->index = static_cast<int>(out_.hosts.size());
  out_.hosts.push_back(std::move(spec.fn));
  out_.host_names.push_back(spec.heading.name);
}

void CodeGenerator::DeclareHostVariable(const HostVariableSpec& spec, SourcePos where) {
  scopes_.resize(1);
  scopesChanged();
  // The type name is resolved with only host and engine names visible.
  Type* type = namedType(spec.type_name, where);
  Symbol* s = declare(Symbol::Var, spec.name, where);
  scopes_.resize(2);
  scopesChanged();
  s->type = type;
  s->global = true;
  // A global's slot is its index in global_init. global_types_ is appended in step, so
  // GlobalType(slot) finds the type.
  s->slot = static_cast<int>(out_.global_init.size());
  out_.global_init.push_back(prototype(type));
  global_types_.push_back(type);
  global_slots_.emplace_back(spec.name, s->slot);
}

// ---- program ---------------------------------------------------------------

void CodeGenerator::Generate(ProgramAst& ast) {
  fn_ = &main_;
  for (DeclPtr& d : ast.items) genDecl(*d, true);
  if (ast.main_body) genStmt(*ast.main_body);
  fn_ = &main_;
  emit(Op::Ret);
  // The main body's frame size is the number of slots its locals and temporaries took.
  out_.procs[0].frame_size = main_.next_slot;
  // Any non-host routine that is still undefined after the whole program was only declared
  // forward.
  for (size_t i = 0; i < routines_.size(); ++i) {
    const Routine& r = routines_[i];
    if (!r.host && !r.defined)
      error(r.where, "Unsatisfied forward or external declaration: '" + r.name + "'");
  }
  // Hints for unused globals; each routine's locals were already checked when its body ended.
  finishFunction(scopes_[1]);
}

void CodeGenerator::genDecl(Decl& d, bool global) {
  switch (d.kind) {
    case Decl::Const:
      genConst(d.const_decl);
      break;
    case Decl::Type: {
      Type* t = resolveType(d.type_decl.type.get());
      Symbol* s = declare(Symbol::TypeName, d.type_decl.name, d.type_decl.where);
      // Only a type without a name takes the declared name. A type that already has one, such as
      // the target of an alias, keeps its own name.
      if (t->name.empty() || t->kind == TypeKind::Enum || t->kind == TypeKind::Record) {
        if (t->name.empty()) t->name = d.type_decl.name;
      }
      s->type = t;
      break;
    }
    case Decl::Var:
      genVar(d.var_decl, global);
      break;
    case Decl::Proc:
      genProc(*d.proc);
      break;
    case Decl::Statement:
      genStmt(*d.statement);
      break;
  }
}

void CodeGenerator::genConst(ConstDecl& c) {
  if (c.type) {
    Type* t = resolveType(c.type.get());
    // typedConst returns nothing after reporting an error, and the symbol then gets the error
    // type.
    std::optional<Value> v = typedConst(*c.value, t);
    Symbol* s = declare(Symbol::Const, c.name, c.where);
    s->type = v ? t : types_.error;
    if (v) s->value = std::move(*v);
    return;
  }
  std::optional<ConstValue> v = evalConst(*c.value);
  // The name is declared even when evaluation fails, so later uses find a symbol of the error type
  // instead of an unknown name.
  Symbol* s = declare(Symbol::Const, c.name, c.where);
  if (!v) {
    error(c.value->where, "Constant expression expected");
    s->type = types_.error;
    return;
  }
  s->type = v->type;
  s->value = v->value;
}

void CodeGenerator::genVar(VarDecl& v, bool global) {
  Type* type = resolveType(v.type.get());
  std::optional<Value> init;
  // The initial value is evaluated once for the whole name list and cloned per name below, so
  // names never share a heap value.
  if (v.init) init = typedConst(*v.init, type);
  for (auto& [name, where] : v.names) {
    // Cells() is added once per name, locals included, and the sum runs over the whole compile.
    static_cells_ += type->Cells();
    if (static_cells_ > kMaxStaticCells) {
      error(where, "Too much static data");
      // Resetting the count reports the limit once instead of for every later variable, until the
      // sum passes the limit again.
      static_cells_ = 0;
    }
    Symbol* s = declare(Symbol::Var, name, where);
    s->type = type;
    // Only variables from var sections are hinted when unused; parameters and Result never set
    // hint_unused.
    s->hint_unused = true;
    s->global = global;
    Value start = init ? CloneValue(*init) : prototype(type);
    if (global) {
      s->slot = static_cast<int>(out_.global_init.size());
      out_.global_init.push_back(start);
      global_types_.push_back(type);
      global_slots_.emplace_back(name, s->slot);
      continue;
    }
    // A local takes the next frame slot. Init is emitted only for a heap, float or nonzero integer
    // start value.
    s->slot = newTemp();
    if (start.IsHeap() || start.kind() == Value::Float || start.i() != 0)
      emit(Op::Init, s->slot, addConstant(start));
  }
}

CodeGenerator::Routine* CodeGenerator::declareRoutine(const ProcHeading& h, bool host) {
  Routine r;
  // Host routines sit at level 1 like top-level script routines; a script routine is one level
  // deeper than the function declaring it.
  r.level = host ? 1 : fn_->level + 1;
  r.name = h.name;
  r.where = h.where;
  r.host = host;
  r.params = paramInfos(h);
  if (h.is_function) r.result = resolveType(h.result.get());

  // A body completes a forward declaration only at global level, and only for an undefined
  // non-host procedure found in the globals scope itself. A mismatched signature is reported, but
  // the earlier routine is still the one used.
  Symbol* existing = lookup(h.name);
  if (!host && existing && existing->kind == Symbol::Proc && !existing->routine->host &&
      !existing->routine->defined && scopes_.size() == 2 && scopes_[1].Find(h.name)) {
    if (!sameSignature(*existing->routine, r))
      error(h.where, "Declaration of '" + h.name + "' differs from previous declaration");
    return existing->routine;  // the body of a forward declaration
  }
  Symbol* s = declare(Symbol::Proc, h.name, h.where);
  if (!host) {
    // A script routine gets its procedure number when declared, so a forward one already has its
    // number before the body is seen.
    r.index = static_cast<int>(out_.procs.size());
    out_.AddProc().name = h.name;
  }
  s->routine = &routines_.emplace_back(std::move(r));
  return s->routine;
}

std::vector<CodeGenerator::ParamInfo> CodeGenerator::paramInfos(const ProcHeading& h) {
  std::vector<ParamInfo> params;
  params.reserve(h.params.size());
  Type* previous = nullptr;
  for (const ParamDecl& p : h.params) {
    ParamInfo info;
    info.name = p.name;
    info.mode = p.mode;
    if (!p.type) {
      error(p.where, "Untyped parameters are not supported");
      info.type = types_.error;
    } else {
      // Each parameter's type is resolved with the previous parameter's resolved type passed
      // along.
      info.type = resolveType(p.type.get(), previous);
      // A dynamic array parameter marks its resolved type as an open array.
      if (p.type->kind == TypeExprKind::DynArray) info.type->open_array = true;
    }
    previous = info.type;
    // A default value must be a constant expression; it is not checked against the parameter's
    // type here.
    if (p.default_value) {
      auto c = evalConst(*p.default_value);
      if (!c)
        error(p.default_value->where, "Constant expression expected");
      else
        info.default_value = c->value;
    }
    params.push_back(std::move(info));
  }
  return params;
}

// Compares the parameter count, whether there is a result, the result type, and each parameter's
// mode and type. Names and default values may differ.
bool CodeGenerator::sameSignature(const Routine& a, const Routine& b) const {
  if (a.params.size() != b.params.size() || (a.result == nullptr) != (b.result == nullptr))
    return false;
  if (a.result && !sameType(a.result, b.result)) return false;
  for (size_t i = 0; i < a.params.size(); ++i)
    if (a.params[i].mode != b.params[i].mode || !sameType(a.params[i].type, b.params[i].type))
      return false;
  return true;
}

void CodeGenerator::genProc(ProcDecl& p) {
  Routine* r = declareRoutine(p.heading, false);
  // A forward heading only declares; a second body for a routine already defined is a duplicate.
  if (p.forward) return;
  if (r->defined) {
    error(p.heading.where, "Duplicate identifier '" + p.heading.name + "'");
    return;
  }
  r->defined = true;
  // The procedure's code is cleared and reserved before its body is written. starts reuses the
  // previous routine's buffer through spare_starts_ and hands it back at the end.
  out_.procs[r->index].code.clear();
  out_.procs[r->index].code.reserve(kCodeReserve);
  out_.procs[r->index].param_count = static_cast<int>(r->params.size());
  Function f;
  f.starts = std::move(spare_starts_);
  f.starts.clear();
  f.starts.reserve(kCodeReserve);
  f.proc = r->index;
  f.routine = r;
  f.next_slot = 0;
  f.level = r->level;
  Function* saved = fn_;
  fn_ = &f;
  pushScope();
  // Parameters take slots 0..n-1 in declaration order and Result the next one. A function with two
  // parameters keeps Result in slot 2, and its locals start at 3.
  for (const ParamInfo& pi : r->params) {
    Symbol* s = declare(Symbol::Var, pi.name, p.heading.where);
    s->type = pi.type;
    s->slot = f.next_slot++;
    // var and out parameters are references; const parameters are read-only.
    s->by_ref = pi.mode == ParamMode::Var || pi.mode == ParamMode::Out;
    s->read_only = pi.mode == ParamMode::Const;
    s->global = false;
  }
  if (r->result) {
    f.result_slot = f.next_slot++;
    out_.procs[r->index].result_slot = f.result_slot;
    Symbol* s = declare(Symbol::ResultVar, "Result", p.heading.where);
    s->type = r->result;
    s->slot = f.result_slot;
    s->global = false;
    Value start = prototype(r->result);
    // Only a heap or float Result gets an Init.
    if (start.IsHeap() || start.kind() == Value::Float)
      emit(Op::Init, f.result_slot, addConstant(start));
  }
  for (DeclPtr& d : p.decls) genDecl(*d, false);
  genStmt(*p.body);
  markLine(p.end_where);
  emit(Op::Ret);
  out_.procs[r->index].frame_size = f.next_slot;
  // Warns when generating the body recorded no assignment to the result.
  if (r->result && !f.result_set)
    diag_.Add(MessageKind::Warning, p.heading.where,
              "Return value of function '" + r->name + "' might be undefined");
  // Unused locals are hinted before popScope clears the scope.
  finishFunction(scopes_.back());
  popScope();
  fn_ = saved;
  spare_starts_ = std::move(f.starts);
}

void CodeGenerator::pushScope() {
  scopesChanged();
  // Scopes are recycled. popScope empties a scope and parks it in spare_scopes_ so the next
  // routine reuses its room, and both push and pop void the lookup cache.
  if (spare_scopes_.empty()) {
    scopes_.emplace_back();
    return;
  }
  scopes_.push_back(std::move(spare_scopes_.back()));
  spare_scopes_.pop_back();
}

void CodeGenerator::popScope() {
  scopesChanged();
  scopes_.back().Clear();
  spare_scopes_.push_back(std::move(scopes_.back()));
  scopes_.pop_back();
}

void CodeGenerator::finishFunction(Scope& scope) {
  std::vector<Symbol*> unused;
  scope.ForEach([&unused](Symbol* sym) {
    if (sym->kind == Symbol::Var && sym->hint_unused && !sym->used) unused.push_back(sym);
  });
  // ForEach follows the table's own order, so hints are sorted by position, then module, to come
  // out in source order.
  std::sort(unused.begin(), unused.end(), [](Symbol* a, Symbol* b) {
    return a->where.pos < b->where.pos ||
           (a->where.pos == b->where.pos && a->where.module < b->where.module);
  });
  for (Symbol* s : unused)
    diag_.Add(MessageKind::Hint, s->where, "Variable '" + s->name + "' never used");
}

// ---- emission --------------------------------------------------------------

int CodeGenerator::emit(Op op) {
  // An add or subtract right after "load local, push constant" is folded into LoadLocalAdd instead
  // of being written.
  if (op == Op::AddI || op == Op::SubI) {
    int fused = fuseLocalAdd(op == Op::SubI);
    if (fused >= 0) return fused;
  }
  int at = here();
  // starts records each instruction's offset, and the folding routines find earlier instructions
  // through it.
  fn_->starts.push_back(at);
  code().code.push_back(static_cast<int32_t>(op));
  return at;
}
int CodeGenerator::emit(Op op, int32_t a) {
  if (op == Op::StoreLocal) {
    int fused = fuseStore(a);
    if (fused >= 0) return fused;
  }
  if (op == Op::JumpIfFalse || op == Op::JumpIfTrue) {
    int fused = fuseCompareJump(op);
    if (fused >= 0) return fused;
  }
  std::vector<int>& starts = fn_->starts;
  // Folding needs the last instruction at or after the barrier, and a wrapped constant must still
  // fit in 32 bits. A LoadLocalAdd still marked Int64 just takes a as its wrap kind.
  if (op == Op::Wrap && !starts.empty() && starts.back() >= fn_->barrier) {
    // A constant is wrapped now; a local plus an amount wraps as it is computed.
    int32_t* last = &code().code[starts.back()];
    if (static_cast<Op>(last[0]) == Op::PushInt) {
      int64_t wrapped = WrapInt(last[1], a);
      if (wrapped >= INT32_MIN && wrapped <= INT32_MAX) {
        last[1] = static_cast<int32_t>(wrapped);
        return starts.back();
      }
    } else if (static_cast<Op>(last[0]) == Op::LoadLocalAdd &&
               last[3] == static_cast<int32_t>(IntKind::Int64)) {
      last[3] = a;
      return starts.back();
    }
  }
  int at = emit(op);
  code().code.push_back(a);
  return at;
}

// "local + constant" (or minus) becomes one instruction.
int CodeGenerator::fuseLocalAdd(bool subtract) {
  std::vector<int32_t>& c = code().code;
  std::vector<int>& starts = fn_->starts;
  // Both instructions must start at or after the barrier, so a jump target between them blocks
  // folding.
  if (starts.size() < 2 || starts[starts.size() - 2] < fn_->barrier) return -1;
  int load = starts[starts.size() - 2];
  int constant = starts.back();
  // INT32_MIN is refused for a subtraction because its negation does not fit in int32.
  if (static_cast<Op>(c[load]) != Op::LoadLocal || static_cast<Op>(c[constant]) != Op::PushInt ||
      (subtract && c[constant + 1] == INT32_MIN))
    return -1;
  int32_t slot = c[load + 1];
  int32_t amount = subtract ? -c[constant + 1] : c[constant + 1];
  // For example, LoadLocal 3, PushInt 5, SubI becomes LoadLocalAdd 3, -5, Int64.
  c.resize(load);
  starts.resize(starts.size() - 2);
  int at = emit(Op::LoadLocalAdd, slot, amount);
  // The wrap kind starts as Int64 so that a following Wrap can overwrite it.
  c.push_back(static_cast<int32_t>(IntKind::Int64));
  return at;
}

// "a < b; jump if false" becomes "jump if a >= b".
int CodeGenerator::fuseCompareJump(Op jump) {
  static constexpr Op kCompare[] = {Op::EqI, Op::NeI, Op::LtI, Op::LeI, Op::GtI, Op::GeI};
  static constexpr Op kJumpIf[] = {Op::JumpEqI, Op::JumpNeI, Op::JumpLtI,
                                   Op::JumpLeI, Op::JumpGtI, Op::JumpGeI};
  // The opposite of each comparison: Eq and Ne swap, Lt pairs with Ge, and Le with Gt.
  static constexpr int kOpposite[] = {1, 0, 5, 4, 3, 2};
  std::vector<int>& starts = fn_->starts;
  if (starts.empty() || starts.back() < fn_->barrier) return -1;
  Op last = static_cast<Op>(code().code[starts.back()]);
  for (int k = 0; k < 6; ++k) {
    if (last != kCompare[k]) continue;
    code().code.resize(starts.back());
    starts.pop_back();
    // JumpIfTrue keeps the comparison and JumpIfFalse takes its opposite, so LtI followed by
    // JumpIfFalse becomes JumpGeI.
    int at = emit(kJumpIf[jump == Op::JumpIfTrue ? k : kOpposite[k]]);
    // The offset starts as 0 for patchTo to fill. The caller's own operand is never written, since
    // the fused jump returns first.
    code().code.push_back(0);
    return at;
  }
  return -1;
}

void CodeGenerator::dropInstructions(const std::vector<int>& dropped) {
  std::vector<int32_t>& c = code().code;
  std::vector<int>& starts = fn_->starts;
  size_t first = starts.size();
  while (first > 0 && starts[first - 1] >= dropped.front()) --first;
  int write = dropped.front();
  size_t kept = first;
  for (size_t k = first; k < starts.size(); ++k) {
    int at = starts[k];
    // For example, starts 10, 12 and 15 with dropped {12} move the instruction at 15 down to
    // offset 12.
    if (std::binary_search(dropped.begin(), dropped.end(), at)) continue;
    int len = 1 + OperandCount(static_cast<Op>(c[at]));
    std::copy(c.begin() + at, c.begin() + at + len, c.begin() + write);
    starts[kept++] = write;
    write += len;
  }
  c.resize(write);
  starts.resize(kept);
}

bool CodeGenerator::plainCode(int from, bool range_errors_only) const {
  // Instructions that call nothing and fail at most with an array range error.
  static constexpr Op kPlain[] = {
      Op::PushInt,    Op::PushConst,    Op::PushNil,    Op::PushEmptyStr, Op::LoadLocal,
      Op::LoadGlobal, Op::LoadLocalRef, Op::AddI,       Op::SubI,         Op::MulI,
      Op::NegI,       Op::AndI,         Op::OrI,        Op::XorI,         Op::NotI,
      Op::NotB,       Op::ShlI,         Op::ShrI,       Op::AddF,         Op::SubF,
      Op::MulF,       Op::NegF,         Op::IntToFloat, Op::IntToFloat2,  Op::Wrap,
      Op::RoundFloat, Op::EqI,          Op::NeI,        Op::LtI,          Op::LeI,
      Op::GtI,        Op::GeI,          Op::EqF,        Op::NeF,          Op::LtF,
      Op::LeF,        Op::GtF,          Op::GeF,        Op::EqS,          Op::NeS,
      Op::LtS,        Op::LeS,          Op::GtS,        Op::GeS,          Op::EqO,
      Op::NeO,        Op::CharToStr,    Op::Index,      Op::SubLow,       Op::IndexVar,
      Op::GetField,   Op::StrLen,       Op::ArrLen,     Op::LoadLocalAdd};
  static constexpr Op kCalls[] = {Op::Call,     Op::CallIndirect, Op::CallNested,
                                  Op::CallHost, Op::CallBuiltin,  Op::CallMember};
  const std::vector<int32_t>& c = out_.procs[fn_->proc].code;
  // Scans backwards from the last instruction until one starts before from; an empty range counts
  // as plain.
  for (auto it = fn_->starts.rbegin(); it != fn_->starts.rend() && *it >= from; ++it) {
    auto op = static_cast<Op>(c[*it]);
    if (std::find(std::begin(kCalls), std::end(kCalls), op) != std::end(kCalls)) return false;
    if (range_errors_only &&
        std::find(std::begin(kPlain), std::end(kPlain), op) == std::end(kPlain))
      return false;
  }
  return true;
}

// Folds "c := a + b" and "c := c + k" on integer locals into one instruction. Expression
// code holds no jump targets, so the instructions replaced here are only reached in order.
int CodeGenerator::fuseStore(int32_t dest) {
  std::vector<int32_t>& c = code().code;
  std::vector<int>& starts = fn_->starts;
  // op_at(n) is the opcode n instructions from the end, or Pop when there are fewer, which matches
  // no pattern.
  auto op_at = [&](size_t back) {
    return back <= starts.size() ? static_cast<Op>(c[starts[starts.size() - back]]) : Op::Pop;
  };
  auto operand = [&](size_t back) { return c[starts[starts.size() - back] + 1]; };
  // c := c + k arrives as a LoadLocalAdd on c and becomes IncLocal c, k, wrap, keeping any wrap
  // kind already folded into it.
  if (op_at(1) == Op::LoadLocalAdd && starts.back() >= fn_->barrier && operand(1) == dest) {
    int32_t amount = c[starts.back() + 2];
    int32_t wrap = c[starts.back() + 3];
    c.resize(starts.back());
    starts.pop_back();
    int at = emit(Op::IncLocal, dest, amount);
    c.push_back(wrap);
    return at;
  }
  // Otherwise the code must end with LoadLocal a, LoadLocal b, AddI or SubI, and optionally a
  // Wrap. For example, LoadLocal 1, LoadLocal 2, SubI, StoreLocal 3 becomes IntLocalsOp 1, 2, 3,
  // 1, Int64.
  size_t k = 1;
  int32_t wrap = static_cast<int32_t>(IntKind::Int64);
  if (op_at(1) == Op::Wrap) {
    wrap = operand(1);
    k = 2;
  }
  Op arith = op_at(k);
  if ((arith != Op::AddI && arith != Op::SubI) || op_at(k + 2) != Op::LoadLocal) return -1;
  // negate is 1 for SubI and 0 for AddI.
  int32_t negate = arith == Op::SubI;
  int32_t first = operand(k + 2);
  size_t from = static_cast<size_t>(starts[starts.size() - (k + 2)]);
  if (op_at(k + 1) != Op::LoadLocal) return -1;
  int32_t second = operand(k + 1);
  c.resize(from);
  starts.resize(starts.size() - (k + 2));
  int at = emit(Op::IntLocalsOp, first, second, dest);
  c.push_back(negate);
  c.push_back(wrap);
  return at;
}
int CodeGenerator::emit(Op op, int32_t a, int32_t b) {
  // The operands follow the opcode in order, and the returned offset is the opcode's own.
  int at = emit(op, a);
  code().code.push_back(b);
  return at;
}
int CodeGenerator::emit(Op op, int32_t a, int32_t b, int32_t c) {
  int at = emit(op, a, b);
  code().code.push_back(c);
  return at;
}

void CodeGenerator::patchTo(int instr, int target, int operand) {
  // Jump offsets are relative to the jump's start, so instr 40 with target 55 stores 15. Raising
  // the barrier to the target keeps later folding from merging instructions across a point that
  // other code jumps to.
  code().code[instr + operand] = target - instr;
  fn_->barrier = std::max(fn_->barrier, target);
}

void CodeGenerator::markLine(const SourcePos& where) {
  // Positions outside module 0 are not recorded, and one entry covers every instruction until the
  // line changes. Each entry pairs the next instruction's offset with its line.
  if (where.module != 0 || where.line == fn_->last_line) return;
  fn_->last_line = where.line;
  code().lines.emplace_back(here(), where.line);
}

}  // namespace kalvex::script
