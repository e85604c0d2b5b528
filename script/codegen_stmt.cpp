/*
 * Generates code for statements. genStmt marks the source line and dispatches on the kind, and
 * each genX emits the statement's code; jumps are emitted as placeholders and patched once their
 * target is known. Assignments pick a path by the shape of the target, with in-place string
 * appends and a single StoreIndexVar for v[i] := x where the shown checks allow. Loops push a Loop
 * record holding their pending break and continue jumps and the try depth at entry, and try
 * statements push TryContext entries. This lets exit, break and continue first close the try
 * blocks they leave, running finally parts inline through leaveTries. A with statement rewrites
 * the names in its body into fields of a hidden variable before the body is generated.
 */
#include <functional>
#include <optional>

#include "platform/text/text_compare.h"
#include "script/codegen.h"
#include "script/objects.h"

namespace kalvex::script {

void CodeGenerator::genStmt(Stmt& s) {
  // The line is marked before any of the statement's code, so the code that follows is attributed
  // to this statement.
  markLine(s.where);
  switch (s.kind) {
    case StmtKind::Empty:
      break;
    case StmtKind::Compound:
      for (StmtPtr& child : s.list) genStmt(*child);
      break;
    case StmtKind::Assign:
      genAssign(s);
      break;
    case StmtKind::Call:
      genCallStmt(s);
      break;
    case StmtKind::If:
      genIf(s);
      break;
    case StmtKind::Case:
      genCase(s);
      break;
    case StmtKind::For:
      genFor(s);
      break;
    case StmtKind::While:
      genWhile(s);
      break;
    case StmtKind::Repeat:
      genRepeat(s);
      break;
    case StmtKind::Try:
      genTry(s);
      break;
    case StmtKind::With:
      genWith(s);
      break;
    case StmtKind::Raise:
      genRaiseStmt(s);
      break;
  }
}

// Used only for variables of the current routine and for globals. Outer and by-reference variables
// store through a reference instead.
void CodeGenerator::storeTo(Symbol* sym) {
  if (sym->global)
    emit(Op::StoreGlobal, sym->slot);
  else
    emit(Op::StoreLocal, sym->slot);
}

void CodeGenerator::genAssign(Stmt& s) {
  switch (s.target->kind) {
    case ExprKind::Name:
      genAssignName(*s.target, *s.value, s);
      return;
    case ExprKind::Field:
      genAssignField(*s.target, *s.value);
      return;
    case ExprKind::Index:
      genAssignIndex(*s.target, *s.value);
      return;
    default:
      error(s.target->where, "Left side cannot be assigned to");
  }
}

void CodeGenerator::genAssignName(Expr& target, Expr& value, Stmt& s) {
  Symbol* sym = lookup(target.text);
  // Assigning to the function's own name stores into its result slot and counts as setting the
  // result.
  if (sym && sym->kind == Symbol::Proc && fn_->routine && sym->routine == fn_->routine &&
      fn_->result_slot >= 0) {
    convert(genExpr(value), fn_->routine->result, value.where);
    emit(Op::StoreLocal, fn_->result_slot);
    fn_->result_set = true;
    return;
  }
  if (!sym || (sym->kind != Symbol::Var && sym->kind != Symbol::ResultVar)) {
    error(target.where,
          sym ? "Left side cannot be assigned to" : "Unknown identifier '" + target.text + "'");
    // The value is still generated and then popped, so its own errors are reported.
    genExpr(value);
    emit(Op::Pop);
    return;
  }
  if (sym->read_only) error(target.where, "Left side cannot be assigned to");
  markUsed(sym);
  if (sym->kind == Symbol::ResultVar) fn_->result_set = true;
  bool outer = outerHops(sym) > 0;
  // s := s + ... on a plain string variable may append in place. genAppend returns false when the
  // value does not start with s itself.
  if (sym->type->kind == TypeKind::String && !sym->by_ref && !outer && genAppend(s, sym)) return;
  // For outer and by-reference variables, the reference is pushed before the value, because
  // StoreRef takes the reference from under the value.
  if (outer)
    genRef(target);
  else if (sym->by_ref)
    emit(Op::LoadLocal, sym->slot);
  convert(genValueFor(value, sym->type), sym->type, value.where);
  if (sym->by_ref || outer)
    emit(Op::StoreRef);
  else
    storeTo(sym);
  return;
}

void CodeGenerator::genAssignField(Expr& target, Expr& value) {
  Type* base = genExpr(*target.left);
  if (base->kind == TypeKind::Class) {
    genPropertyStore(FindMember(base->cls, target.text), target.text, {}, value, target.where);
    return;
  }
  if (base->kind == TypeKind::Record) {
    if (inConstant(target)) error(target.where, "Left side cannot be assigned to");
    for (size_t i = 0; i < base->fields.size(); ++i) {
      if (!SameText(base->fields[i].name, target.text)) continue;
      // The field reference is pushed first, then the converted value, and StoreRef writes the
      // value into the record on the stack.
      emit(Op::RefField, static_cast<int>(i));
      convert(genValueFor(value, base->fields[i].type), base->fields[i].type, value.where);
      emit(Op::StoreRef);
      return;
    }
    error(target.where, "Unknown identifier '" + target.text + "'");
    return;
  }
  if (base->kind != TypeKind::Error) error(target.where, "Record, object or class type required");
  return;
}

void CodeGenerator::genAssignIndex(Expr& target, Expr& value) {
  if (target.left->kind == ExprKind::Field) {
    Expr& holder = *target.left;
    Type* base = genExpr(*holder.left);
    if (base->kind == TypeKind::Class) {
      const MemberInfo* m = FindMember(base->cls, holder.text);
      // An indexed property such as List.Strings[i] := x passes every index to the property store
      // instead of indexing the property's value.
      if (m && m->is_property && m->params[0]) {
        std::vector<Expr*> indices;
        for (ExprPtr& i : target.items) indices.push_back(i.get());
        genPropertyStore(m, holder.text, indices, value, target.where);
        return;
      }
      if (!m) {
        error(holder.where, "Unknown identifier '" + holder.text + "'");
        return;
      }
      // A member that is not an indexed property is read, and the indexes then apply to its value.
      genIndexedStore(genMember(m, nullptr, holder.where), target, 0, value);
      return;
    }
    if (base->kind == TypeKind::Record) {
      if (inConstant(target)) error(target.where, "Left side cannot be assigned to");
      for (size_t i = 0; i < base->fields.size(); ++i) {
        if (!SameText(base->fields[i].name, holder.text)) continue;
        Type* ft = base->fields[i].type;
        // A string field is changed in place. A reference to the field, the Int64 index and a Char
        // value feed StrStoreChar, so the record sees the new character.
        if (ft->kind == TypeKind::String) {
          emit(Op::RefField, static_cast<int>(i));
          convert(genExpr(*target.items[0]), types_.int64, target.where);
          convert(genExpr(value), types_.char_type, value.where);
          emit(Op::StrStoreChar);
          return;
        }
        // Other fields are read as values, and the indexed store proceeds from there.
        emit(Op::GetField, static_cast<int>(i));
        genIndexedStore(ft, target, 0, value);
        return;
      }
      error(holder.where, "Unknown identifier '" + holder.text + "'");
      return;
    }
    if (base->kind != TypeKind::Error) error(holder.where, "Record, object or class type required");
    return;
  }
  // The fast path is tried first. When it declines, the target is generated as a reference
  // instead.
  if (genStoreIndexVar(target, value)) return;
  Type* t = genRef(*target.left);
  // A string variable takes one index, and the character is written through the reference so the
  // variable itself changes.
  if (t->kind == TypeKind::String) {
    if (target.items.size() != 1) error(target.where, "Too many indices");
    convert(genExpr(*target.items[0]), types_.int64, target.where);
    convert(genExpr(value), types_.char_type, value.where);
    emit(Op::StrStoreChar);
    return;
  }
  // Array stores go through the value behind the reference, not through the reference itself.
  emit(Op::LoadRef);
  genIndexedStore(t, target, 0, value);
  return;
}

// v[i] := x for an array variable v of the routine or a global: the index and the value are
// computed first when neither calls a routine (which could change v) and x can fail only
// as the store would (a range error); false when it does not apply.
bool CodeGenerator::genStoreIndexVar(Expr& target, Expr& value) {
  if (target.items.size() != 1 || target.left->kind != ExprKind::Name) return false;
  Symbol* s = lookup(target.left->text);
  // Only variables of this routine or globals qualify, and not by-reference or read-only ones. The
  // array type must also pass ArrayOperand.
  if (!s || (s->kind != Symbol::Var && s->kind != Symbol::ResultVar) || s->by_ref || s->read_only ||
      outerHops(s) > 0)
    return false;
  std::optional<int32_t> array_var =
      ArrayOperand(s->global ? Op::LoadGlobal : Op::LoadLocal, s->slot, s->type);
  if (!array_var) return false;
  int start = here();
  markUsed(s);
  if (s->kind == Symbol::ResultVar) fn_->result_set = true;
  Type* t = s->type;
  // The general code is emitted first, so the StoreRef path is complete if the plainCode checks
  // fail.
  emit(s->global ? Op::RefGlobal : Op::RefLocal, s->slot);
  emit(Op::LoadRef);
  Expr& index = *target.items[0];
  Type* it = genExpr(index);
  if (!it->IsOrdinal() && it->kind != TypeKind::Error) error(index.where, "Ordinal type required");
  // start holds the two-word RefLocal or RefGlobal, and start + 2 holds the LoadRef. These, any
  // SubLow and the RefIndex are the instructions StoreIndexVar replaces, leaving only the index
  // and value code.
  std::vector<int> dropped = {start, start + 2};
  if (t->kind == TypeKind::StaticArray && t->low != 0)
    dropped.push_back(emit(Op::SubLow, addConstant(Value::I(t->low))));
  dropped.push_back(emit(Op::RefIndex));
  int value_at = here();
  convert(genValueFor(value, t->element), t->element, value.where);
  if (!plainCode(start, false) || !plainCode(value_at, true)) {
    emit(Op::StoreRef);
    return true;
  }
  dropInstructions(dropped);
  // The low bound goes with the instruction in place of the dropped SubLow. For example, with a:
  // array[1..5], a[i] := 0 ends as the code for i and 0, then StoreIndexVar a, 1.
  emit(Op::StoreIndexVar, *array_var, static_cast<int32_t>(LowBound(t)));
  return true;
}

// The array or object of type `t` is on the stack; stores through target.items[first..].
void CodeGenerator::genIndexedStore(Type* t, Expr& target, size_t first, Expr& value) {
  // Every index but the last reads one level down with Index, and the last gives a reference
  // through RefIndex into which the converted value is stored. For a class, the default property
  // is read at middle levels and written at the last.
  for (size_t i = first; i < target.items.size(); ++i) {
    Expr& index = *target.items[i];
    bool last = i + 1 == target.items.size();
    if (t->kind == TypeKind::Error) return;
    if (t->kind == TypeKind::Class) {
      const MemberInfo* m = DefaultProperty(t->cls);
      if (last) {
        genPropertyStore(m, m ? m->name : "", {&index}, value, target.where);
        return;
      }
      OneArg one;
      // The index is lent to genMember in a one-item list and put back afterwards, so the tree
      // stays whole.
      one.list.push_back(std::move(target.items[i]));
      t = genMember(m, &one.list, index.where);
      target.items[i] = std::move(one.list[0]);
      continue;
    }
    if (t->kind != TypeKind::StaticArray && t->kind != TypeKind::DynArray) {
      // A string reached at this depth is refused; characters are written only by the direct
      // string forms in genAssignIndex.
      error(index.where, t->kind == TypeKind::String ? "Left side cannot be assigned to"
                                                     : "Array type required");
      return;
    }
    Type* it = genExpr(index);
    if (!it->IsOrdinal() && it->kind != TypeKind::Error)
      error(index.where, "Ordinal type required");
    if (t->kind == TypeKind::StaticArray && t->low != 0)
      emit(Op::SubLow, addConstant(Value::I(t->low)));
    t = t->element;
    if (!last) {
      emit(Op::Index);
      continue;
    }
    emit(Op::RefIndex);
    convert(genValueFor(value, t), t, value.where);
    emit(Op::StoreRef);
  }
}

// s := s + a + b ... appends in place instead of building a new string each time.
bool CodeGenerator::genAppend(Stmt& s, Symbol* target) {
  std::vector<Expr*> parts;
  Expr* e = s.value.get();
  // The + chain nests to the left, so ((s + a) + b) yields parts b then a, with s left at the
  // bottom. The parts are then appended in reverse order, a first.
  while (e->kind == ExprKind::Binary && e->op == Tok::Plus) {
    parts.push_back(e->right.get());
    e = e->left.get();
  }
  // Declines unless the innermost left operand is the target symbol itself, so s := t + a, or a
  // lone s := s, is generated normally.
  if (parts.empty() || e->kind != ExprKind::Name || lookup(e->text) != target) return false;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    Type* t = genExpr(**it);
    // Each part is appended separately, with a Char first made into a string. Any other type that
    // is not a String is reported.
    if (t->kind == TypeKind::Char)
      emit(Op::CharToStr);
    else if (t->kind != TypeKind::String && t->kind != TypeKind::Error)
      error((*it)->where, "Type mismatch: " + t->Describe() + " found where String is expected");
    emit(target->global ? Op::AppendGlobal : Op::AppendLocal, target->slot);
  }
  return true;
}

void CodeGenerator::genCallStmt(Stmt& s) {
  Expr& e = *s.target;
  Type* t;
  if (e.kind == ExprKind::Call) {
    t = genCall(*e.left, &e.items, e.where, true);
  } else if (e.kind == ExprKind::Name) {
    Symbol* sym = lookup(e.text);
    // A bare name is a statement only when it is a routine or a procedural variable. An unknown
    // name is left to genCall.
    bool proc_var = sym && sym->kind == Symbol::Var && sym->type->kind == TypeKind::Procedural;
    if (sym && sym->kind != Symbol::Proc && !proc_var) {
      error(e.where, "Statement expected");
      return;
    }
    t = genCall(e, nullptr, e.where, false);
  } else if (e.kind == ExprKind::Field) {
    t = genCall(e, nullptr, e.where, false);
  } else {
    error(e.where, "Statement expected");
    return;
  }
  (void)t;
  // The value the call leaves is dropped, since a statement leaves nothing on the stack.
  emit(Op::Pop);
}

void CodeGenerator::genCondition(Expr& e) {
  Type* t = genExpr(e);
  if (t->kind != TypeKind::Bool && t->kind != TypeKind::Error)
    error(e.where, "Type mismatch: Boolean expected");
}

void CodeGenerator::genIf(Stmt& s) {
  genCondition(*s.value);
  // The jump is emitted with target 0 and patched later. Without an else part, the false jump
  // lands just after the body.
  int skip = emit(Op::JumpIfFalse, 0);
  genStmt(*s.body);
  if (s.otherwise) {
    int end = emit(Op::Jump, 0);
    patchHere(skip);
    genStmt(*s.otherwise);
    patchHere(end);
  } else {
    patchHere(skip);
  }
}

void CodeGenerator::genCase(Stmt& s) {
  Type* t = genExpr(*s.value);
  // Char selectors compare as ordinals with the integer opcodes; other string-like selectors use
  // the string opcodes.
  bool strings = t->IsStringLike();
  if (t->kind == TypeKind::Char) strings = false;
  if (!t->IsOrdinal() && !strings && t->kind != TypeKind::Error)
    error(s.value->where, "Ordinal or string type required");
  // The selector is evaluated once into a temp and reloaded for every label test.
  int temp = newTemp();
  emit(Op::StoreLocal, temp);
  std::vector<std::vector<int>> to_branch(s.branches.size());
  for (size_t b = 0; b < s.branches.size(); ++b) {
    for (ExprPtr& label : s.branches[b].labels) {
      Expr* low = label->kind == ExprKind::Range ? label->left.get() : label.get();
      Expr* high = label->kind == ExprKind::Range ? label->right.get() : nullptr;
      for (Expr* bound : {low, high}) {
        if (!bound) continue;
        // Labels must fold to constants. An integer label is accepted for an integer selector even
        // when assignable refuses it.
        auto c = evalConst(*bound);
        if (!c)
          error(bound->where, "Constant expression expected");
        else if (!assignable(c->type, t) &&
                 !(t->kind == TypeKind::Int && c->type->kind == TypeKind::Int))
          error(bound->where, "Type mismatch in case label");
      }
      // Each label is tested in turn and jumps to its branch on a match. For example, case x of 1,
      // 3..5 tests x = 1, then x >= 3 and x <= 5.
      emit(Op::LoadLocal, temp);
      Type* lt = genExpr(*low);
      if (strings && lt->kind == TypeKind::Char) emit(Op::CharToStr);
      if (!high) {
        emit(strings ? Op::EqS : Op::EqI);
      } else {
        emit(strings ? Op::GeS : Op::GeI);
        emit(Op::LoadLocal, temp);
        Type* ht = genExpr(*high);
        if (strings && ht->kind == TypeKind::Char) emit(Op::CharToStr);
        emit(strings ? Op::LeS : Op::LeI);
        emit(Op::AndI);
      }
      to_branch[b].push_back(emit(Op::JumpIfTrue, 0));
    }
  }
  // All tests come before the bodies. When none matched, control goes to the else part, or past
  // the case statement if there is none.
  int to_else = emit(Op::Jump, 0);
  std::vector<int> to_end;
  for (size_t b = 0; b < s.branches.size(); ++b) {
    for (int j : to_branch[b]) patchHere(j);
    genStmt(*s.branches[b].body);
    // Each body ends with a jump past the else part.
    to_end.push_back(emit(Op::Jump, 0));
  }
  patchHere(to_else);
  if (s.otherwise) genStmt(*s.otherwise);
  for (int j : to_end) patchHere(j);
}

void CodeGenerator::genFor(Stmt& s) {
  Symbol* var = lookup(s.target->text);
  // The control variable must be a variable of this routine or a global. It must not be
  // by-reference, read-only or from an enclosing routine.
  if (!var || var->kind != Symbol::Var || var->by_ref || var->read_only || outerHops(var) > 0) {
    error(s.target->where, var ? "For loop control variable must be a simple local variable"
                               : "Unknown identifier '" + s.target->text + "'");
    return;
  }
  markUsed(var);
  if (!var->type->IsOrdinal() && var->type->kind != TypeKind::Error)
    error(s.target->where, "Ordinal type required");
  convert(genExpr(*s.value), var->type, s.value->where);
  storeTo(var);
  // The limit is evaluated once, before the loop, into its own temp.
  int limit = newTemp();
  Type* lt = genExpr(*s.limit);
  if (!assignable(lt, var->type)) convert(lt, var->type, s.limit->where);
  emit(Op::StoreLocal, limit);
  emit(var->global ? Op::LoadGlobal : Op::LoadLocal, var->slot);
  emit(Op::LoadLocal, limit);
  // A loop that would not run even once is skipped, e.g. for i := 1 to 0 tests 1 > 0 and jumps
  // past the body.
  emit(s.downto ? Op::LtI : Op::GtI);
  int skip = emit(Op::JumpIfTrue, 0);
  int body = here();
  // The try depth recorded here lets break and continue close only the try blocks opened inside
  // the body.
  fn_->loops.push_back(Loop{{}, {}, fn_->tries.size()});
  genStmt(*s.body);
  Loop loop = std::move(fn_->loops.back());
  fn_->loops.pop_back();
  // continue lands on the step instruction.
  for (int j : loop.continues) patchHere(j);
  int slot = var->global ? -1 - var->slot : var->slot;
  // ForLoop takes the variable (globals encoded as -1 - slot) and the limit temp. Its last operand
  // is patched to jump back to the start of the body.
  int step = emit(s.downto ? Op::ForLoopDown : Op::ForLoop, slot, limit, 0);
  patchTo(step, body, 3);
  // The initial skip and every break land after the loop.
  patchHere(skip);
  for (int j : loop.breaks) patchHere(j);
}

void CodeGenerator::genWhile(Stmt& s) {
  int top = here();
  genCondition(*s.value);
  int exit = emit(Op::JumpIfFalse, 0);
  fn_->loops.push_back(Loop{{}, {}, fn_->tries.size()});
  genStmt(*s.body);
  Loop loop = std::move(fn_->loops.back());
  fn_->loops.pop_back();
  // continue jumps back to the condition at the top, like the loop's own back jump.
  for (int j : loop.continues) patchTo(j, top);
  int back = emit(Op::Jump, 0);
  patchTo(back, top);
  patchHere(exit);
  for (int j : loop.breaks) patchHere(j);
}

void CodeGenerator::genRepeat(Stmt& s) {
  int top = here();
  fn_->loops.push_back(Loop{{}, {}, fn_->tries.size()});
  for (StmtPtr& child : s.list) genStmt(*child);
  Loop loop = std::move(fn_->loops.back());
  fn_->loops.pop_back();
  // In repeat, continue goes to the until test, and the loop jumps back while the condition is
  // false.
  for (int j : loop.continues) patchHere(j);
  genCondition(*s.value);
  int back = emit(Op::JumpIfFalse, 0);
  patchTo(back, top);
  for (int j : loop.breaks) patchHere(j);
}

void CodeGenerator::genTry(Stmt& s) {
  // try A finally B except C end runs as try (try A finally B) except C end.
  int except_handler = -1;
  if (s.except_part) {
    // The except handler is installed first, so its region encloses the whole finally block,
    // including the finally code.
    except_handler = emit(Op::TryExcept, 0);
    fn_->tries.push_back(TryContext{TryContext::ExceptBody, nullptr});
  }
  if (s.finally_part) {
    int handler = emit(Op::TryFinally, 0);
    // The finally part is recorded so that exit, break and continue inside the body can run it
    // inline on their way out.
    fn_->tries.push_back(TryContext{TryContext::FinallyBody, s.finally_part.get()});
    for (StmtPtr& child : s.list) genStmt(*child);
    fn_->tries.pop_back();
    // On normal completion the handler is removed and 0 is pushed, the same value leaveTries
    // pushes, before falling into the finally code the handler is also patched to.
    emit(Op::PopHandler);
    emit(Op::PushInt, 0);
    patchHere(handler);
    // InFinally marks the finally code, so a jump out of it emits DiscardFinally.
    fn_->tries.push_back(TryContext{TryContext::InFinally, nullptr});
    genStmt(*s.finally_part);
    fn_->tries.pop_back();
    emit(Op::EndFinally);
  } else {
    for (StmtPtr& child : s.list) genStmt(*child);
  }
  if (s.except_part) {
    fn_->tries.pop_back();
    // A normal end of the body removes the except handler and jumps past the handler code.
    emit(Op::PopHandler);
    int end = emit(Op::Jump, 0);
    patchHere(except_handler);
    // InExcept lets a bare raise in the handler code pass the check in genRaiseStmt, and makes
    // jumps out of the handler emit EndExcept.
    fn_->tries.push_back(TryContext{TryContext::InExcept, nullptr});
    genExceptPart(s);
    fn_->tries.pop_back();
    emit(Op::EndExcept);
    patchHere(end);
  }
}

// The handlers run in order; the first whose class the error's object has runs, else the
// "else" part; without one the error goes on to the next try block.
void CodeGenerator::genExceptPart(Stmt& s) {
  // Without on-clauses, the except part is a plain statement list that runs for every exception.
  if (s.handlers.empty()) {
    genStmt(*s.except_part);
    return;
  }
  std::vector<int> to_end;
  for (ExceptHandler& h : s.handlers) {
    // An unresolved class name is reported and gives a handler with no class test.
    Type* t = namedType(h.class_name, h.where);
    if (t->kind != TypeKind::Class && t->kind != TypeKind::Error)
      error(h.where, "Class type required");
    bool is_class = t->kind == TypeKind::Class;
    int next = -1;
    if (is_class) {
      // The exception object is tested against the class, and a mismatch jumps to the next
      // handler.
      emit(Op::ExceptObject);
      emit(Op::IsClass, ClassIndex(t->cls));
      next = emit(Op::JumpIfFalse, 0);
    }
    // The handler variable lives in its own scope and a fresh temp, and is filled with the
    // exception object before the body runs.
    pushScope();
    if (!h.var.empty()) {
      Symbol* sym = declare(Symbol::Var, h.var, h.where);
      sym->type = t;
      sym->global = false;
      sym->slot = newTemp();
      emit(Op::ExceptObject);
      emit(Op::StoreLocal, sym->slot);
    }
    genStmt(*h.body);
    popScope();
    to_end.push_back(emit(Op::Jump, 0));
    if (next >= 0) patchHere(next);
  }
  // After the last handler comes the else part if one is given; otherwise the exception is raised
  // again.
  if (s.handlers_else)
    genStmt(*s.except_part);
  else
    emit(Op::Reraise);
  for (int j : to_end) patchHere(j);
}

void CodeGenerator::genRaiseStmt(Stmt& s) {
  if (!s.target) {
    // A bare raise is allowed anywhere within an except handler, at any try nesting depth inside
    // it.
    bool in_except = false;
    for (const TryContext& t : fn_->tries) in_except |= t.kind == TryContext::InExcept;
    if (!in_except) error(s.where, "Re-raising an exception only allowed in exception handlers");
    emit(Op::Reraise);
    return;
  }
  Type* t = genExpr(*s.target);
  if (t->kind == TypeKind::Error) return;
  // The raised value must be an object of a class inheriting from kExceptionClass; otherwise it is
  // popped after the error.
  if (t->kind != TypeKind::Class || !t->cls->InheritsFrom(&kExceptionClass)) {
    error(s.target->where, "Exception object expected but " + t->Describe() + " found");
    emit(Op::Pop);
    return;
  }
  emit(Op::RaiseObject);
}

// Undoes the try blocks entered since depth `down_to`, innermost first, running finally parts.
void CodeGenerator::leaveTries(size_t down_to) {
  // Counts down from the innermost try, so each block is closed before the one around it.
  for (size_t i = fn_->tries.size(); i-- > down_to;) {
    TryContext ctx = fn_->tries[i];
    switch (ctx.kind) {
      case TryContext::ExceptBody:
        emit(Op::PopHandler);
        break;
      case TryContext::FinallyBody: {
        emit(Op::PopHandler);
        emit(Op::PushInt, 0);
        // The finally part is generated again inline. The try stack is cut back to this block plus
        // an InFinally entry, and no loops are in view, so control statements inside it neither
        // close the blocks being left again nor attach to the loop. Both stacks are restored
        // afterwards.
        std::vector<TryContext> saved = fn_->tries;
        std::vector<Loop> saved_loops = std::move(fn_->loops);
        fn_->loops.clear();
        fn_->tries.resize(i);
        fn_->tries.push_back(TryContext{TryContext::InFinally, nullptr});
        genStmt(*const_cast<Stmt*>(ctx.finally_part));
        fn_->tries = std::move(saved);
        fn_->loops = std::move(saved_loops);
        emit(Op::EndFinally);
        break;
      }
      case TryContext::InExcept:
        emit(Op::EndExcept);
        break;
      case TryContext::InFinally:
        emit(Op::DiscardFinally);
        break;
    }
  }
}

void CodeGenerator::genExit(SourcePos) {
  // exit closes every try block of the routine, running its finally parts, before returning.
  leaveTries(0);
  emit(Op::Ret);
}

void CodeGenerator::genBreak(bool is_continue, SourcePos where) {
  if (fn_->loops.empty()) {
    error(where, std::string(is_continue ? "Continue" : "Break") + " outside of a loop");
    return;
  }
  // Only try blocks opened since the innermost loop began are closed.
  leaveTries(fn_->loops.back().try_depth);
  // The jump is left unpatched and recorded in the innermost loop, which patches it when its code
  // is finished.
  int j = emit(Op::Jump, 0);
  if (is_continue)
    fn_->loops.back().continues.push_back(j);
  else
    fn_->loops.back().breaks.push_back(j);
}

namespace {

// A hidden variable holding a with statement's record or object.
bool IsWithName(const std::string& name) { return !name.empty() && name[0] == '\x02'; }

}  // namespace

// with R do S: R is evaluated once into a hidden variable; inside S a name that is a field
// or member of R means that field of the hidden variable. Records are shared, not copied, so
// assignments reach R itself. Inner with statements take precedence over outer ones.
void CodeGenerator::genWith(Stmt& s) {
  // The record or object is evaluated once. With anything else, the value is dropped and the body
  // is generated unchanged.
  Type* t = genExpr(*s.value);
  if (t->kind != TypeKind::Record && t->kind != TypeKind::Class) {
    if (t->kind != TypeKind::Error) error(s.value->where, "Record, object or class type required");
    emit(Op::Pop);
    genStmt(*s.body);
    return;
  }
  if (t->kind == TypeKind::Record && inConstant(*s.value))
    emit(Op::Copy);  // assignments in the body must not reach the constant
  int slot = newTemp();
  emit(Op::StoreLocal, slot);
  // The hidden name includes the slot number, so nested with statements get distinct names. The
  // leading \x02 byte is what IsWithName checks for.
  std::string hidden = "\x02with" + std::to_string(slot);
  Symbol* sym = declare(Symbol::Var, hidden, s.where);
  sym->type = t;
  sym->slot = slot;
  sym->global = false;
  // member decides which names belong to the with subject: class members through FindMember, and
  // record fields by case-insensitive name.
  auto member = [t](const std::string& name) {
    if (t->kind == TypeKind::Class) return FindMember(t->cls, name) != nullptr;
    for (const Field& f : t->fields)
      if (SameText(f.name, name)) return true;
    return false;
  };
  // The body's tree is rewritten in place before generation, so X := 1 inside with R do becomes a
  // field assignment on the hidden variable.
  rewriteWith(*s.body, member, hidden);
  genStmt(*s.body);
}

void CodeGenerator::rewriteWith(Stmt& s, const std::function<bool(const std::string&)>& member,
                                const std::string& hidden) {
  // Every expression and nested statement is visited, including nested with bodies, so an inner
  // with later finds names an outer one already rewrote.
  for (ExprPtr* e : {&s.target, &s.value, &s.limit})
    if (*e) rewriteWith(**e, member, hidden);
  for (StmtPtr* child : {&s.body, &s.otherwise, &s.except_part, &s.finally_part})
    if (*child) rewriteWith(**child, member, hidden);
  for (ExceptHandler& h : s.handlers) rewriteWith(*h.body, member, hidden);
  for (StmtPtr& child : s.list) rewriteWith(*child, member, hidden);
  for (CaseBranch& b : s.branches) {
    for (ExprPtr& label : b.labels) rewriteWith(*label, member, hidden);
    rewriteWith(*b.body, member, hidden);
  }
}

void CodeGenerator::rewriteWith(Expr& e, const std::function<bool(const std::string&)>& member,
                                const std::string& hidden) {
  // A matching bare name becomes a Field node whose left side is the hidden variable and whose
  // text stays the field name, so X becomes hidden.X.
  if (e.kind == ExprKind::Name && member(e.text)) {
    e.kind = ExprKind::Field;
    e.left = ExprPtr(new Expr(ExprKind::Name, e.where));
    e.left->text = hidden;
    return;
  }
  // This case is a name already rewritten by an outer with; the inner subject takes it by
  // retargeting the left side.
  if (e.kind == ExprKind::Field && e.left->kind == ExprKind::Name && IsWithName(e.left->text) &&
      member(e.text)) {
    e.left->text = hidden;  // an outer with claimed the name; the inner one wins
    return;
  }
  // Other nodes recurse. The member name of a Field node is its text, not a child, so in A.X only
  // A can be rewritten.
  if (e.left) rewriteWith(*e.left, member, hidden);
  if (e.right) rewriteWith(*e.right, member, hidden);
  for (ExprPtr& item : e.items) rewriteWith(*item, member, hidden);
}

}  // namespace kalvex::script
