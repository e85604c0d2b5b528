/*
 * Turns expression trees into stack code. Each gen function emits instructions that leave the
 * expression's value on the stack and returns its static type, and genExpr dispatches to them on
 * the node kind. Expressions that fold through evalConst are emitted as one literal. Type errors
 * are reported through error, while a placeholder value or the error type keeps generation going.
 * genRef is the counterpart that pushes a reference instead of a value, for assignment targets.
 * genIndex and arrayVariable together replace a load of an array variable followed by indexing
 * with one IndexVar instruction when the index code cannot disturb the variable.
 */
#include <optional>

#include "platform/text/text_compare.h"
#include "script/codegen.h"
#include "script/objects.h"
#include "script/set_ops.h"

namespace kalvex::script {

// Integers that fit in 32 bits go inline as the PushInt operand, and the empty string has its own
// opcode. Anything else, e.g. 1 shl 40 or 2.5, is put in the constant table and pushed by index.
Type* CodeGenerator::genLiteral(const ConstValue& c) {
  const Value& v = c.value;
  if (v.kind() == Value::Int && v.i() >= INT32_MIN && v.i() <= INT32_MAX) {
    emit(Op::PushInt, static_cast<int32_t>(v.i()));
  } else if (v.kind() == Value::Str && v.AsString().empty()) {
    emit(Op::PushEmptyStr);
  } else {
    emit(Op::PushConst, addConstant(v));
  }
  return c.type;
}

// The error cases here push 0, so the stack holds one value just as on success.
Type* CodeGenerator::genExpr(Expr& e) {
  switch (e.kind) {
    case ExprKind::Int:
    case ExprKind::Float:
    case ExprKind::Str:
      // The result of evalConst is dereferenced unchecked, because a literal node is expected to
      // fold.
      return genLiteral(*evalConst(e));
    case ExprKind::Nil:
      emit(Op::PushNil);
      return types_.nil;
    case ExprKind::Name:
      return genName(e);
    case ExprKind::Unary:
      return genUnary(e);
    case ExprKind::Binary:
      return genBinary(e);
    case ExprKind::Call: {
      Type* t = genCall(*e.left, &e.items, e.where, true);
      // A routine that returns no value is still generated, but it is reported, since an
      // expression needs a value.
      if (t->kind == TypeKind::Void) error(e.where, "Expression expected");
      return t;
    }
    case ExprKind::Index:
      return genIndex(e);
    case ExprKind::Field:
      return genField(e);
    case ExprKind::SetLit:
      return genSetLiteral(e);
    case ExprKind::Aggregate:
    case ExprKind::FieldValue:
      error(e.where, "An array or record constant needs the type of a typed constant");
      emit(Op::PushInt, 0);
      return types_.error;
    case ExprKind::Range:
      error(e.where, "Ranges are not allowed here");
      emit(Op::PushInt, 0);
      return types_.error;
  }
  return types_.error;
}

// Globals load by slot. A variable of an enclosing routine is reached through outerHops levels. A
// by-reference parameter holds a reference, so reading the value behind it takes an extra LoadRef,
// or the combined LoadLocalRef in the current routine.
Type* CodeGenerator::loadSymbol(Symbol* sym, SourcePos) {
  markUsed(sym);
  if (sym->kind == Symbol::ResultVar) fn_->result_set = true;  // Result.X := ... sets it too
  if (sym->global) {
    emit(Op::LoadGlobal, sym->slot);
  } else if (int hops = outerHops(sym)) {
    emit(Op::LoadOuter, hops, sym->slot);
    if (sym->by_ref) emit(Op::LoadRef);
  } else if (sym->by_ref)
    emit(Op::LoadLocalRef, sym->slot);
  else
    emit(Op::LoadLocal, sym->slot);
  return sym->type;
}

Type* CodeGenerator::genName(Expr& e) {
  // A name the scopes do not know is not reported here. It is passed to genCall as a call without
  // arguments.
  Symbol* s = lookup(e.text);
  if (!s) {
    Type* t = genCall(e, nullptr, e.where, false);
    if (t->kind == TypeKind::Void) error(e.where, "Expression expected");
    return t;
  }
  switch (s->kind) {
    case Symbol::Var:
    case Symbol::ResultVar:
      // Only a procedural type that has an element type and no fields is called. Any other
      // procedural variable loads as a value.
      if (s->type->kind == TypeKind::Procedural && s->type->element && s->type->fields.empty())
        return genProcVarCall(s, nullptr, e.where);  // F stands for F() in an expression
      return loadSymbol(s, e.where);
    case Symbol::Const:
      markUsed(s);
      // Named constants are emitted as literals from their stored value, so no load instruction is
      // used.
      return genLiteral(ConstValue{s->type, s->value});
    case Symbol::Proc: {
      Type* t = genRoutineCall(s->routine, nullptr, e.where);
      if (t->kind == TypeKind::Void) error(e.where, "Expression expected");
      return t;
    }
    case Symbol::TypeName:
      break;
  }
  error(e.where, "Type identifier '" + e.text + "' not allowed here");
  emit(Op::PushInt, 0);
  return types_.error;
}

Type* CodeGenerator::genUnary(Expr& e) {
  // @X yields a routine value and never goes through constant folding.
  if (e.op == Tok::At) return genRoutineValue(*e.left, e.where);
  // A unary expression on constants folds to one literal, e.g. -5 becomes PushInt -5.
  if (auto c = evalConst(e)) return genLiteral(*c);
  Type* t = genExpr(*e.left);
  if (t->kind == TypeKind::Error) return t;
  if (e.op == Tok::Not) {
    if (t->kind == TypeKind::Bool)
      emit(Op::NotB);
    else if (t->kind == TypeKind::Int)
      emit(Op::NotI);
    else
      error(e.where, "Type mismatch: 'not' needs a Boolean or an integer");
    return t;
  }
  if (!t->IsNumeric()) {
    error(e.where, "Type mismatch: a number is expected");
    return types_.error;
  }
  if (e.op == Tok::Minus) emit(t->kind == TypeKind::Int ? Op::NegI : Op::NegF);
  // Integer results widen to Integer unless the operand is Int64, and float results are always
  // Extended. Unary plus emits nothing and only normalizes the type.
  return t->kind == TypeKind::Int ? (t == types_.int64 ? t : types_.integer) : types_.extended;
}

Type* CodeGenerator::genBinary(Expr& e) {
  // Folding is tried first, so 2 * 3 emits PushInt 6 and no arithmetic.
  if (auto c = evalConst(e)) return genLiteral(*c);
  if (e.op == Tok::In) return genIn(e);
  Type* l = genExpr(*e.left);
  // The left Char must become a string before the right operand is pushed, because conversion
  // works on the top of the stack. The expression then reaches genArith as String plus something.
  if (l->kind == TypeKind::Char && e.op == Tok::Plus) {
    // Char + Char is a string, as in Delphi.
    emit(Op::CharToStr);
    l = types_.string;
  }
  Type* r = genExpr(*e.right);
  if (l->kind == TypeKind::Error || r->kind == TypeKind::Error) return types_.error;
  switch (e.op) {
    case Tok::Equal:
    case Tok::NotEqual:
    case Tok::Less:
    case Tok::LessEqual:
    case Tok::Greater:
    case Tok::GreaterEqual:
      return genCompare(e, l, r);
    default:
      return genArith(e, l, r);
  }
}

Type* CodeGenerator::genArith(Expr& e, Type* l, Type* r) {
  bool ints = l->kind == TypeKind::Int && r->kind == TypeKind::Int;
  // Int64 on either side makes an integer result Int64, e.g. Integer + Int64 gives Int64, while
  // Integer + Integer gives Integer.
  Type* int_result = (l == types_.int64 || r == types_.int64) ? types_.int64 : types_.integer;
  // For concatenation, a right Char is converted here on top of the stack. A left Char was already
  // converted in genBinary.
  if (l->IsStringLike() && r->IsStringLike() && e.op == Tok::Plus) {
    if (r->kind == TypeKind::Char) emit(Op::CharToStr);
    emit(Op::Concat);
    return types_.string;
  }
  if (l->kind == TypeKind::Set && r->kind == TypeKind::Set &&
      (e.op == Tok::Plus || e.op == Tok::Minus || e.op == Tok::Star)) {
    if (!sameType(l, r)) {
      error(e.where, "Type mismatch: " + l->Describe() + " and " + r->Describe());
      return types_.error;
    }
    emit(Op::SetOp, static_cast<int>(e.op == Tok::Plus    ? SetOpKind::Union
                                     : e.op == Tok::Minus ? SetOpKind::Difference
                                                          : SetOpKind::Intersection));
    // Either set may lack an element type, as [] does. The result takes the side that has one.
    return l->element ? l : r;
  }
  // and, or and xor are bitwise on integers and logical on Booleans, with the same opcode for
  // both.
  if (e.op == Tok::And || e.op == Tok::Or || e.op == Tok::Xor) {
    Op op = e.op == Tok::And ? Op::AndI : e.op == Tok::Or ? Op::OrI : Op::XorI;
    if (l->kind == TypeKind::Bool && r->kind == TypeKind::Bool) {
      emit(op);  // both sides are always evaluated: no short-circuit
      return types_.boolean;
    }
    if (ints) {
      emit(op);
      return int_result;
    }
  } else if (e.op == Tok::Div || e.op == Tok::Mod || e.op == Tok::Shl || e.op == Tok::Shr) {
    if (ints) {
      emit(e.op == Tok::Div   ? Op::DivI
           : e.op == Tok::Mod ? Op::ModI
           : e.op == Tok::Shl ? Op::ShlI
                              : Op::ShrI);
      return int_result;
    }
  } else if (l->IsNumeric() && r->IsNumeric()) {
    // Slash always divides as floats, so 7 / 2 is 3.5, while 7 div 2 is 3.
    if (ints && e.op != Tok::Slash) {
      emit(e.op == Tok::Plus ? Op::AddI : e.op == Tok::Minus ? Op::SubI : Op::MulI);
      return int_result;
    }
    // IntToFloat2 converts the left operand, which lies under the right one. IntToFloat converts
    // the right operand on top.
    if (l->kind == TypeKind::Int) emit(Op::IntToFloat2);
    if (r->kind == TypeKind::Int) emit(Op::IntToFloat);
    emit(e.op == Tok::Plus    ? Op::AddF
         : e.op == Tok::Minus ? Op::SubF
         : e.op == Tok::Star  ? Op::MulF
                              : Op::DivF);
    return types_.extended;
  }
  // Reached when no rule above matched, e.g. div on a float or + on a Boolean.
  error(e.where, "Type mismatch: operator '" + std::string(TokenText(e.op)) + "' cannot take " +
                     l->Describe() + " and " + r->Describe());
  return types_.error;
}

Type* CodeGenerator::genCompare(Expr& e, Type* l, Type* r) {
  // which indexes the three opcode tables below, which list the six comparisons in this same
  // order.
  int which = e.op == Tok::Equal       ? 0
              : e.op == Tok::NotEqual  ? 1
              : e.op == Tok::Less      ? 2
              : e.op == Tok::LessEqual ? 3
              : e.op == Tok::Greater   ? 4
                                       : 5;
  static constexpr Op kInt[] = {Op::EqI, Op::NeI, Op::LtI, Op::LeI, Op::GtI, Op::GeI};
  static constexpr Op kFlt[] = {Op::EqF, Op::NeF, Op::LtF, Op::LeF, Op::GtF, Op::GeF};
  static constexpr Op kStr[] = {Op::EqS, Op::NeS, Op::LtS, Op::LeS, Op::GtS, Op::GeS};
  if (l->IsNumeric() && r->IsNumeric()) {
    if (l->kind == TypeKind::Int && r->kind == TypeKind::Int) {
      emit(kInt[which]);
    } else {
      if (l->kind == TypeKind::Int) emit(Op::IntToFloat2);
      if (r->kind == TypeKind::Int) emit(Op::IntToFloat);
      emit(kFlt[which]);
    }
    return types_.boolean;
  }
  if (l->IsStringLike() && r->IsStringLike()) {
    // Two Chars compare by their codes with the integer opcodes. A String/Char mix compares as
    // strings.
    if (l->kind == TypeKind::Char && r->kind == TypeKind::Char) {
      emit(kInt[which]);
      return types_.boolean;
    }
    if (r->kind == TypeKind::Char) emit(Op::CharToStr);
    if (l->kind == TypeKind::Char) {
      // The left char sits below the right string: park the string while it becomes one.
      int temp = newTemp();
      emit(Op::StoreLocal, temp);
      emit(Op::CharToStr);
      emit(Op::LoadLocal, temp);
    }
    emit(kStr[which]);
    return types_.boolean;
  }
  if (l->kind == TypeKind::Set && r->kind == TypeKind::Set && sameType(l, r)) {
    // < and > between sets are refused. <= tests subset and >= tests superset.
    if (which <= 1)
      emit(kStr[which]);  // equal sets are equal bitmaps
    else if (which == 3 || which == 5)
      emit(Op::SetOp, static_cast<int>(which == 3 ? SetOpKind::Subset : SetOpKind::Superset));
    else
      error(e.where, "Type mismatch: sets compare with =, <>, <= and >=");
    return types_.boolean;
  }
  // Booleans, and enumerations that sameOrdinal accepts together, compare by ordinal number.
  bool ordinal_pair = l->kind == r->kind && (l->kind == TypeKind::Bool ||
                                             (l->kind == TypeKind::Enum && sameOrdinal(l, r)));
  if (ordinal_pair) {
    emit(kInt[which]);
    return types_.boolean;
  }
  // Class, nil, dynamic array and procedural values compare only for identity, with = and <>, so
  // nil = Obj is accepted.
  auto ref = [](const Type* t) {
    return t->kind == TypeKind::Class || t->kind == TypeKind::Nil ||
           t->kind == TypeKind::DynArray || t->kind == TypeKind::Procedural;
  };
  bool refs = ref(l) && ref(r);
  if (refs && which <= 1) {
    emit(which == 0 ? Op::EqO : Op::NeO);
    return types_.boolean;
  }
  error(e.where, "Type mismatch: cannot compare " + l->Describe() + " and " + r->Describe());
  return types_.error;
}

Type* CodeGenerator::genIn(Expr& e) {
  Type* l = genExpr(*e.left);
  // A set that is not a literal is built as a value and tested with one Contains operation. A set
  // without an element type, such as one built from [], skips the element check.
  if (e.right->kind != ExprKind::SetLit) {
    Type* r = genExpr(*e.right);
    if (r->kind == TypeKind::Error || l->kind == TypeKind::Error) return types_.boolean;
    if (r->kind != TypeKind::Set || (r->element && !sameOrdinal(l, r->element)))
      error(e.right->where, "Type mismatch: " + l->Describe() + " in " + r->Describe());
    emit(Op::SetOp, static_cast<int>(SetOpKind::Contains));
    return types_.boolean;
  }
  // A literal set on the right is never built. The left value is kept in a temp and compared
  // against each item, starting from false and or-ing the results. For example, x in [1, 3..5]
  // runs as false or (x = 1) or (x >= 3 and x <= 5).
  if (!l->IsOrdinal() && l->kind != TypeKind::Error) {
    error(e.left->where, "Ordinal type required");
    return types_.error;
  }
  int temp = newTemp();
  emit(Op::StoreLocal, temp);
  emit(Op::PushInt, 0);
  for (ExprPtr& item : e.right->items) {
    emit(Op::LoadLocal, temp);
    if (item->kind == ExprKind::Range) {
      genExpr(*item->left);
      emit(Op::GeI);
      emit(Op::LoadLocal, temp);
      genExpr(*item->right);
      emit(Op::LeI);
      emit(Op::AndI);
    } else {
      Type* t = genExpr(*item);
      if (!t->IsOrdinal() && t->kind != TypeKind::Error)
        error(item->where, "Ordinal type required");
      emit(Op::EqI);
    }
    emit(Op::OrI);
  }
  return types_.boolean;
}

// [a, b..c] as a set value; its type is a set of the first element's type.
Type* CodeGenerator::genSetLiteral(Expr& e) {
  // A set of constants folds to one literal. Otherwise the empty set is pushed with PushEmptyStr,
  // matching the string opcodes that set equality uses, and each item or range is added by SetOp.
  if (auto c = evalConst(e)) return genLiteral(*c);
  emit(Op::PushEmptyStr);
  Type* element = nullptr;
  for (ExprPtr& item : e.items) {
    bool range = item->kind == ExprKind::Range;
    // A range contributes its two bounds and a single item only itself; the null second bound is
    // skipped.
    for (Expr* bound :
         {range ? item->left.get() : item.get(), range ? item->right.get() : nullptr}) {
      if (!bound) continue;
      Type* t = genExpr(*bound);
      if (!t->IsOrdinal() && t->kind != TypeKind::Error)
        error(bound->where, "Ordinal type required");
      else if (element && !sameOrdinal(element, t))
        error(bound->where,
              "Type mismatch: " + t->Describe() + " in a set of " + element->Describe());
      // The first bound's type fixes the element type, and later bounds are checked against it.
      if (!element) element = t;
    }
    emit(Op::SetOp, static_cast<int>(range ? SetOpKind::AddRange : SetOpKind::Add));
  }
  return setOf(element);
}

Type* CodeGenerator::setOf(Type* element) {
  Type* s = types_.Make(TypeKind::Set);
  // The element stored is element->Root(). A literal with no items gets no element type.
  s->element = element ? const_cast<Type*>(element->Root()) : nullptr;
  return s;
}

// Indexes apply left to right, each turning t into the type of the next level: a class uses its
// default property, a string yields a Char, and an array yields its element type.
Type* CodeGenerator::genIndex(Expr& e) {
  Type* t;
  size_t first = 0;
  std::optional<int32_t> array_var;  // the array is a variable: its first index reads it direct
  if (e.left->kind == ExprKind::Field) {
    // list.Strings[i], list.Values['name']: an indexed property takes the index itself.
    Type* base = genExpr(*e.left->left);
    if (base->kind == TypeKind::Class) {
      const MemberInfo* m = FindMember(base->cls, e.left->text);
      // For an indexed property, the first index is moved into a one-item list for genMember and
      // then moved back, so the tree stays whole. Setting first = 1 keeps the loop from using that
      // index again.
      if (m && m->is_property && m->params[0]) {
        OneArg one;
        one.list.push_back(std::move(e.items[0]));
        t = genMember(m, &one.list, e.where);
        e.items[0] = std::move(one.list[0]);
        first = 1;
      } else {
        t = genMember(m, nullptr, e.left->where);
        if (!m) error(e.left->where, "Unknown identifier '" + e.left->text + "'");
      }
    } else if (base->kind == TypeKind::Record) {
      t = types_.error;
      // t stays the error type only when no field name matched, which is how the unknown name is
      // detected below.
      for (size_t i = 0; i < base->fields.size(); ++i) {
        if (SameText(base->fields[i].name, e.left->text)) {
          emit(Op::GetField, static_cast<int>(i));
          t = base->fields[i].type;
        }
      }
      if (t == types_.error) error(e.left->where, "Unknown identifier '" + e.left->text + "'");
    } else {
      if (base->kind != TypeKind::Error)
        error(e.left->where, "Record, object or class type required");
      t = types_.error;
    }
  } else {
    // start marks where the array code begins, so arrayVariable can check whether it is a single
    // load of a variable.
    int start = here();
    t = genExpr(*e.left);
    array_var = arrayVariable(start, t);
  }
  for (size_t i = first; i < e.items.size(); ++i) {
    Expr& index = *e.items[i];
    // After an error, the remaining indexes are still generated for their own errors, and their
    // values are dropped.
    if (t->kind == TypeKind::Error) {
      genExpr(index);
      emit(Op::Pop);
      continue;
    }
    if (t->kind == TypeKind::Class) {
      const MemberInfo* m = DefaultProperty(t->cls);
      if (!m) {
        error(index.where, "Class has no default property");
        return types_.error;
      }
      OneArg one;
      one.list.push_back(std::move(e.items[i]));
      t = genMember(m, &one.list, index.where);
      e.items[i] = std::move(one.list[0]);
      continue;
    }
    if (t->kind == TypeKind::String) {
      convert(genExpr(index), types_.int64, index.where);
      emit(Op::StrIndex);
      t = types_.char_type;
      continue;
    }
    if (t->kind != TypeKind::StaticArray && t->kind != TypeKind::DynArray) {
      error(index.where, "Array type required");
      return types_.error;
    }
    int index_at = here();
    Type* it = genExpr(index);
    if (!it->IsOrdinal() && it->kind != TypeKind::Error)
      error(index.where, "Ordinal type required");
    // Only the first index can use the shortcut, since later levels index a value already on the
    // stack. For example, with a: array[1..10], a[i] with a plain i becomes the code for i, then
    // IndexVar with a's operand and low bound 1.
    if (array_var && i == first && plainCode(index_at, false)) {
      // Nothing the index computes can change the variable, so it is read after the index.
      dropInstructions({index_at - 2});
      emit(Op::IndexVar, *array_var, static_cast<int32_t>(LowBound(t)));
    } else {
      // Static arrays with a nonzero low bound shift the index first, e.g. for array[1..10] index
      // 3 becomes 2.
      if (t->kind == TypeKind::StaticArray && t->low != 0)
        emit(Op::SubLow, addConstant(Value::I(t->low)));
      emit(Op::Index);
    }
    t = t->element;
  }
  return t;
}

int64_t CodeGenerator::LowBound(const Type* array) {
  // Dynamic arrays, and anything that is not a static array, count from 0.
  return array->kind == TypeKind::StaticArray ? array->low : 0;
}

Type* CodeGenerator::genField(Expr& e) {
  if (e.left->kind == ExprKind::Name) {
    Symbol* s = lookup(e.left->text);
    // For X.Member where X names a type, the call goes to genMemberCall without generating X.
    if (s && s->kind == Symbol::TypeName) return genMemberCall(*e.left, e.text, nullptr, e.where);
  }
  Type* base = genExpr(*e.left);
  if (base->kind == TypeKind::Record) {
    for (size_t i = 0; i < base->fields.size(); ++i) {
      if (SameText(base->fields[i].name, e.text)) {
        emit(Op::GetField, static_cast<int>(i));
        return base->fields[i].type;
      }
    }
    error(e.where, "Unknown identifier '" + e.text + "'");
    return types_.error;
  }
  if (base->kind == TypeKind::Class) {
    const MemberInfo* m = FindMember(base->cls, e.text);
    if (!m) {
      error(e.where, "Unknown identifier '" + e.text + "'");
      return types_.error;
    }
    return genMember(m, nullptr, e.where);
  }
  if (base->kind != TypeKind::Error) error(e.where, "Record, object or class type required");
  return types_.error;
}

bool CodeGenerator::inConstant(const Expr& e) {
  const Expr* root = &e;
  while ((root->kind == ExprKind::Field || root->kind == ExprKind::Index) && root->left)
    root = root->left.get();
  if (root->kind != ExprKind::Name) return false;
  Symbol* s = lookup(root->text);
  return s && s->kind == Symbol::Const;
}

Type* CodeGenerator::genRef(Expr& e) {
  if (e.kind == ExprKind::Name) {
    Symbol* s = lookup(e.text);
    // Inside a function, its own name used as a target means the result slot.
    if (s && s->kind == Symbol::Proc && fn_->routine && s->routine == fn_->routine &&
        fn_->result_slot >= 0) {
      fn_->result_set = true;
      emit(Op::RefLocal, fn_->result_slot);
      return fn_->routine->result;
    }
    if (!s || (s->kind != Symbol::Var && s->kind != Symbol::ResultVar)) {
      error(e.where, s ? "Variable required" : "Unknown identifier '" + e.text + "'");
      emit(Op::PushInt, 0);
      return types_.error;
    }
    markUsed(s);
    if (s->kind == Symbol::ResultVar) fn_->result_set = true;
    if (s->read_only) error(e.where, "Left side cannot be assigned to");
    // Global and local variables push a reference to their slot. A by-reference parameter already
    // holds a reference, so its slot is loaded instead, whether in this routine or an outer one.
    if (s->global)
      emit(Op::RefGlobal, s->slot);
    else if (int hops = outerHops(s))
      emit(s->by_ref ? Op::LoadOuter : Op::RefOuter, hops, s->slot);
    else if (s->by_ref)
      emit(Op::LoadLocal, s->slot);
    else
      emit(Op::RefLocal, s->slot);
    return s->type;
  }
  if (e.kind == ExprKind::Field) {
    Type* base = genExpr(*e.left);
    if (base->kind == TypeKind::Record) {
      if (inConstant(e)) error(e.where, "Left side cannot be assigned to");
      for (size_t i = 0; i < base->fields.size(); ++i) {
        if (SameText(base->fields[i].name, e.text)) {
          emit(Op::RefField, static_cast<int>(i));
          return base->fields[i].type;
        }
      }
      error(e.where, "Unknown identifier '" + e.text + "'");
      return types_.error;
    }
    if (base->kind != TypeKind::Error) error(e.where, "Variable required");
    return types_.error;
  }
  if (e.kind == ExprKind::Index) {
    Type* t = genExpr(*e.left);
    // The array is pushed as a value, and only the last index yields a reference; earlier ones
    // read the inner array. For example, a[i, j] does Index for i and RefIndex for j.
    if ((t->kind == TypeKind::StaticArray || t->kind == TypeKind::DynArray) && inConstant(e))
      error(e.where, "Left side cannot be assigned to");
    for (size_t i = 0; i < e.items.size(); ++i) {
      if (t->kind != TypeKind::StaticArray && t->kind != TypeKind::DynArray) {
        if (t->kind != TypeKind::Error) error(e.where, "Variable required");
        return types_.error;
      }
      genExpr(*e.items[i]);
      if (t->kind == TypeKind::StaticArray && t->low != 0)
        emit(Op::SubLow, addConstant(Value::I(t->low)));
      emit(i + 1 == e.items.size() ? Op::RefIndex : Op::Index);
      t = t->element;
    }
    return t;
  }
  error(e.where, "Variable required");
  emit(Op::PushInt, 0);
  return types_.error;
}

// The operand naming the array variable (slot, or -1-global) the one instruction from `start`
// on loads, when it is one of the routine or a global and its low bound fits an operand.
std::optional<int32_t> CodeGenerator::arrayVariable(int start, const Type* t) {
  const std::vector<int>& starts = fn_->starts;
  // Applies only when the code since start is exactly one instruction with one operand, the last
  // one recorded in starts.
  if (starts.empty() || starts.back() != start || here() != start + 2) return std::nullopt;
  return ArrayOperand(static_cast<Op>(code().code[start]), code().code[start + 1], t);
}

std::optional<int32_t> CodeGenerator::ArrayOperand(Op load, int32_t slot, const Type* t) {
  if (t->kind != TypeKind::StaticArray && t->kind != TypeKind::DynArray) return std::nullopt;
  // The low bound travels as an int32 operand, so a bound outside that range keeps the general
  // path.
  if (LowBound(t) < INT32_MIN || LowBound(t) > INT32_MAX) return std::nullopt;
  if (load == Op::LoadLocal) return slot;
  // Globals are encoded as -1 - slot, so global 0 is -1 and global 4 is -5, to tell them from
  // local slot numbers.
  if (load == Op::LoadGlobal) return -1 - slot;
  return std::nullopt;
}

}  // namespace kalvex::script
