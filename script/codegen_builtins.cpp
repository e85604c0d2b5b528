/*
 * Generates inline stack code for the standard routines that a plain table call cannot express,
 * such as Exit, Break, Length, SetLength, Low/High, Inc/Dec, Ord/Chr/Succ/Pred, Include/Exclude
 * and SizeOf. genSpecial looks a name up in a fixed handler table, and each handler checks its
 * argument count through argCount, emits the code and returns the result type. Most handlers that
 * act as statements end by pushing 0, so the call leaves one value behind. SizeOf and Alignment
 * compute byte sizes from a Type alone and emit no code.
 */
#include <algorithm>
#include <cstring>

#include "platform/text/text_compare.h"
#include "script/builtins.h"
#include "script/codegen.h"
#include "script/set_ops.h"

// The standard routines that need code of their own rather than a call.

namespace kalvex::script {

// On a count mismatch it reports which way the count is off and pushes 0, so the stack holds the
// one value a call expression would. The caller gets false and must skip its own code generation.
bool CodeGenerator::argCount(ExprList& args, size_t n, SourcePos where) {
  if (args.size() == n) return true;
  error(where, args.size() < n ? "Not enough actual parameters" : "Too many actual parameters");
  emit(Op::PushInt, 0);
  return false;
}

Type* CodeGenerator::genSpecial(const std::string& name, ExprList& args, SourcePos where,
                                bool* handled) {
  using Handler = Type* (CodeGenerator::*)(ExprList&, const std::string&, SourcePos);
  // Several names share one handler. The handler tells them apart by the key it receives.
  static const std::pair<const char*, Handler> kHandlers[] = {
      {"EXIT", &CodeGenerator::genExitCall},
      {"BREAK", &CodeGenerator::genLoopJump},
      {"CONTINUE", &CodeGenerator::genLoopJump},
      {"LENGTH", &CodeGenerator::genLength},
      {"GETARRAYLENGTH", &CodeGenerator::genLength},
      {"SETLENGTH", &CodeGenerator::genSetLength},
      {"SETARRAYLENGTH", &CodeGenerator::genSetLength},
      {"HIGH", &CodeGenerator::genLowHigh},
      {"LOW", &CodeGenerator::genLowHigh},
      {"INC", &CodeGenerator::genIncDec},
      {"DEC", &CodeGenerator::genIncDec},
      {"ORD", &CodeGenerator::genOrdinal},
      {"CHR", &CodeGenerator::genOrdinal},
      {"SUCC", &CodeGenerator::genOrdinal},
      {"PRED", &CodeGenerator::genOrdinal},
      {"ASSIGNED", &CodeGenerator::genAssigned},
      {"RAISEEXCEPTION", &CodeGenerator::genRaise},
      {"ABS", &CodeGenerator::genAbs},
      {"SQR", &CodeGenerator::genAbs},
      {"SIZEOF", &CodeGenerator::genSizeOf},
      {"INTTOHEX", &CodeGenerator::genIntToHex},
      {"INCLUDE", &CodeGenerator::genIncludeExclude},
      {"EXCLUDE", &CodeGenerator::genIncludeExclude},
  };
  using Entry = std::pair<const char*, Handler>;
  // The index is created on the first call and kept for the life of the process. Its entries point
  // into kHandlers, which is static, so the pointers stay valid.
  static const auto* const kIndex = [] {  // built once
    auto* index = new NameTable<const Entry>();
    for (const Entry& e : kHandlers) index->Put(e.first, &e);
    return index;
  }();
  const Entry* found = kIndex->Find(name);
  *handled = found != nullptr;
  if (!found) return types_.error;
  // The key passed is the table's own upper-case spelling, found->first, not the script's
  // spelling. Handlers can therefore compare it against fixed literals such as "CONTINUE".
  return (this->*found->second)(args, found->first, where);
}

Type* CodeGenerator::genExitCall(ExprList& args, const std::string&, SourcePos where) {
  // Exit(value) needs a function with a result slot. The value is converted to the declared result
  // type and stored before leaving. With one argument in a procedure, or more than one argument,
  // argCount(args, 0) reports "Too many actual parameters". The exit is emitted either way.
  if (args.size() == 1 && fn_->result_slot >= 0) {
    convert(genExpr(*args[0]), fn_->routine->result, args[0]->where);
    emit(Op::StoreLocal, fn_->result_slot);
    fn_->result_set = true;
  } else if (!args.empty()) {
    argCount(args, 0, where);
  }
  genExit(where);
  return types_.void_type;
}

Type* CodeGenerator::genLoopJump(ExprList& args, const std::string& key, SourcePos where) {
  if (argCount(args, 0, where)) genBreak(key == "CONTINUE", where);
  return types_.void_type;
}

Type* CodeGenerator::genLength(ExprList& args, const std::string&, SourcePos where) {
  if (!argCount(args, 1, where)) return types_.integer;
  Type* t = genExpr(*args[0]);
  // A string's length is computed at run time. A Char is always 1, and a static array's Length()
  // is known now, so its value is popped and replaced by a constant. An Error-kind argument gets
  // no second message.
  if (t->kind == TypeKind::String) {
    emit(Op::StrLen);
  } else if (t->kind == TypeKind::Char || t->kind == TypeKind::StaticArray) {
    emit(Op::Pop);
    emit(Op::PushInt, t->kind == TypeKind::Char ? 1 : static_cast<int32_t>(t->Length()));
  } else if (t->kind == TypeKind::DynArray || t->kind == TypeKind::ConstArray) {
    emit(Op::ArrLen);
  } else if (t->kind != TypeKind::Error) {
    error(args[0]->where, "Type mismatch: string or array expected");
  }
  return types_.integer;
}

Type* CodeGenerator::genSetLength(ExprList& args, const std::string&, SourcePos where) {
  if (!argCount(args, 2, where)) return types_.void_type;
  // The target is pushed as a reference so it can be resized in place. The new length is converted
  // to Int64 and pushed above it.
  Type* t = genRef(*args[0]);
  convert(genExpr(*args[1]), types_.int64, args[1]->where);
  if (t->kind == TypeKind::String) {
    emit(Op::SetLengthStr);
  } else if (t->kind == TypeKind::DynArray) {
    // New elements are built from the element type's prototype. Heap values and floats are passed
    // as a constant-pool index, and every other kind is passed as -1.
    Value proto = prototype(t->element);
    emit(Op::SetLengthArr,
         proto.IsHeap() || proto.kind() == Value::Float ? addConstant(proto) : -1);
  } else {
    if (t->kind != TypeKind::Error)
      error(args[0]->where, "Type mismatch: string or dynamic array expected");
    // Both pops discard the reference and the length after a type error, so only the final 0
    // remains.
    emit(Op::Pop);
    emit(Op::Pop);
  }
  emit(Op::PushInt, 0);
  return types_.void_type;
}

Type* CodeGenerator::genOrdinal(ExprList& args, const std::string& key, SourcePos where) {
  if (!argCount(args, 1, where)) return types_.integer;
  Type* t = genExpr(*args[0]);
  if (!t->IsOrdinal() && t->kind != TypeKind::Error) {
    error(args[0]->where, "Ordinal type required");
    return types_.error;
  }
  // Ord emits nothing, since the ordinal already is its number. An Int argument keeps its own type
  // and any other ordinal becomes Integer.
  if (key == "ORD") return t->kind == TypeKind::Int ? t : types_.integer;
  if (key == "CHR") {
    // Chr keeps only the low 8 bits. For example, 321 AND 255 gives 65.
    emit(Op::PushInt, 255);
    emit(Op::AndI);
    return types_.char_type;
  }
  // Succ and Pred add or subtract 1 with no wrap or range check, and the result keeps the
  // argument's type.
  emit(Op::PushInt, 1);
  emit(key == "SUCC" ? Op::AddI : Op::SubI);
  return t;
}

Type* CodeGenerator::genAssigned(ExprList& args, const std::string&, SourcePos where) {
  if (!argCount(args, 1, where)) return types_.boolean;
  // A plain variable or result name is loaded directly rather than through genExpr. The value is
  // then compared with nil by object inequality.
  Symbol* s = args[0]->kind == ExprKind::Name ? lookup(args[0]->text) : nullptr;
  if (s && (s->kind == Symbol::Var || s->kind == Symbol::ResultVar))
    loadSymbol(s, where);  // a procedural variable is tested, not called
  else
    genExpr(*args[0]);
  emit(Op::PushNil);
  emit(Op::NeO);
  return types_.boolean;
}

// RaiseException(code, message) or RaiseException(message).
Type* CodeGenerator::genRaise(ExprList& args, const std::string&, SourcePos where) {
  if (args.size() == 1) {
    // With only a message, the code defaults to 1. Both forms leave the code below the message, in
    // the order Op::Raise takes them.
    emit(Op::PushInt, 1);
    convert(genExpr(*args[0]), types_.string, args[0]->where);
  } else if (argCount(args, 2, where)) {
    convert(genExpr(*args[0]), types_.int64, args[0]->where);
    convert(genExpr(*args[1]), types_.string, args[1]->where);
  } else {
    return types_.void_type;
  }
  emit(Op::Raise);
  emit(Op::PushInt, 0);
  return types_.void_type;
}

Type* CodeGenerator::genIncludeExclude(ExprList& args, const std::string& key, SourcePos where) {
  if (!argCount(args, 2, where)) return types_.void_type;
  // The set is pushed as a reference, so the SetOp updates the variable in place. The element type
  // is compared only when the set type carries one.
  Type* t = genRef(*args[0]);
  Type* v = genExpr(*args[1]);
  if (t->kind != TypeKind::Set && t->kind != TypeKind::Error)
    error(args[0]->where, "Set type required");
  else if (t->kind == TypeKind::Set && t->element && !sameOrdinal(t->element, v))
    error(args[1]->where, "Type mismatch: " + v->Describe() + " in " + t->Describe());
  emit(Op::SetOp, static_cast<int>(key == "INCLUDE" ? SetOpKind::Include : SetOpKind::Exclude));
  emit(Op::PushInt, 0);
  return types_.void_type;
}

// Abs and Sqr: an integer stays an integer.
Type* CodeGenerator::genAbs(ExprList& args, const std::string& key, SourcePos where) {
  if (!argCount(args, 1, where)) return types_.error;
  Type* t = genExpr(*args[0]);
  // In the integer case the result keeps the exact integer type of the argument. Every other type,
  // such as a float or a Variant-like kind, goes through conversion to Extended and the second
  // overload.
  int first = FindBuiltin(key).first;  // the integer overload, then the float one
  if (t->kind == TypeKind::Int) {
    emit(Op::CallBuiltin, first, 1);
    return t;
  }
  convert(t, types_.extended, args[0]->where);
  emit(Op::CallBuiltin, first + 1, 1);
  return types_.extended;
}

// IntToHex of an Integer shows its 32 bits; of an Int64 all 64.
Type* CodeGenerator::genIntToHex(ExprList& args, const std::string& key, SourcePos where) {
  if (!argCount(args, 2, where)) return types_.string;
  Type* t = genExpr(*args[0]);
  convert(t, types_.int64, args[0]->where);
  // The test uses t, the type before conversion. Only non-Int64 integers are wrapped as
  // IntKind::Cardinal, so Int64 values reach the builtin unchanged.
  if (t->kind == TypeKind::Int && t->int_kind != IntKind::Int64)
    emit(Op::Wrap, static_cast<int>(IntKind::Cardinal));
  convert(genExpr(*args[1]), types_.int64, args[1]->where);
  emit(Op::CallBuiltin, FindBuiltin(key).first, 2);
  return types_.string;
}

// SizeOf of a type or a variable: the bytes Delphi gives them on 32-bit Windows.
Type* CodeGenerator::genSizeOf(ExprList& args, const std::string&, SourcePos where) {
  if (!argCount(args, 1, where)) return types_.integer;
  Expr& arg = *args[0];
  Type* t = nullptr;
  // A bare type name is measured without generating any code.
  if (arg.kind == ExprKind::Name) {
    Symbol* s = lookup(arg.text);
    if (s && s->kind == Symbol::TypeName) {
      markUsed(s);
      t = s->type;
    }
  }
  if (!t) {
    int start = here();
    t = genExpr(arg);
    // The expression is generated only to learn its type, and the code is then cut back to where
    // it began. Entries in fn_->starts at or past that point refer to the removed code, so they
    // are dropped too.
    code().code.resize(start);  // only the type counts: the value is never computed
    while (!fn_->starts.empty() && fn_->starts.back() >= start) fn_->starts.pop_back();
  }
  // SizeOf always yields a compile-time Integer literal.
  return genLiteral(ConstValue{types_.integer, Value::I(SizeOf(t))});
}

int64_t CodeGenerator::SizeOf(const Type* t) {
  // Both tables are indexed by the position of int_kind and float_kind in their enums.
  static constexpr int64_t kInt[] = {1, 1, 2, 2, 4, 4, 8};
  static constexpr int64_t kFloat[] = {4, 8, 10, 8};
  switch (t->kind) {
    case TypeKind::Int:
      return kInt[static_cast<int>(t->int_kind)];
    case TypeKind::Float:
      return kFloat[static_cast<int>(t->float_kind)];
    case TypeKind::Bool:
    case TypeKind::Char:
      return 1;
    case TypeKind::Enum:
      // An enum's size follows its root type's highest value. For example, a high of 300 is at
      // least 256 and below 65536, so the size is 2.
      return t->Root()->high < 256 ? 1 : t->Root()->high < 65536 ? 2 : 4;
    case TypeKind::Set: {
      if (!t->element) return 0;
      // A set takes whole bytes from the byte holding low to the byte holding high. A 3-byte
      // result is rounded up to 4. For example, low 0 and high 20 give 20/8 - 0/8 + 1 = 3, which
      // becomes 4.
      int64_t bytes = t->element->high / 8 - t->element->low / 8 + 1;
      return bytes == 3 ? 4 : bytes;
    }
    case TypeKind::StaticArray:
      return t->Length() * SizeOf(t->element);
    case TypeKind::Record: {
      int64_t size = 0, align = 1;
      for (const Field& f : t->fields) {
        int64_t a = std::min<int64_t>(Alignment(f.type), 8);
        align = std::max(align, a);
        // Each field is placed at the next multiple of its alignment, capped at 8, and the total
        // is padded to the largest alignment. For example, a 1-byte field then a 4-byte field give
        // offsets 0 and 4, a size of 8 and an alignment of 4, so the result is 8.
        size = (size + a - 1) / a * a + SizeOf(f.type);
      }
      return (size + align - 1) / align * align;
    }
    default:
      return 4;  // strings, dynamic arrays, objects: a pointer
  }
}

// A type's alignment inside a record: its own size for simple types, its largest part's else.
int64_t CodeGenerator::Alignment(const Type* t) {
  if (t->kind == TypeKind::StaticArray) return Alignment(t->element);
  if (t->kind == TypeKind::Record) {
    int64_t a = 1;
    for (const Field& f : t->fields) a = std::max(a, Alignment(f.type));
    return a;
  }
  // Extended gets 8 directly instead of going through SizeOf. Every other simple type aligns to
  // its size, capped at 8.
  if (t->kind == TypeKind::Float && t->float_kind == FloatKind::Extended) return 8;
  return std::min<int64_t>(SizeOf(t), 8);
}

Type* CodeGenerator::genLowHigh(ExprList& args, const std::string& key, SourcePos where) {
  if (!argCount(args, 1, where)) return types_.integer;
  bool high = key == "HIGH";
  Expr& arg = *args[0];
  // Low and High of a type name fold to a constant. A static array's bound is typed by intTypeFor
  // of its value, and an ordinal's bound keeps the ordinal type itself.
  if (arg.kind == ExprKind::Name) {
    Symbol* s = lookup(arg.text);
    if (s && s->kind == Symbol::TypeName) {
      Type* t = s->type;
      if (t->kind == TypeKind::StaticArray || t->IsOrdinal()) {
        int64_t v = high ? t->high : t->low;
        return genLiteral(
            ConstValue{t->kind == TypeKind::StaticArray ? intTypeFor(v) : t, Value::I(v)});
      }
      error(where, "Ordinal or array type required");
      emit(Op::PushInt, 0);
      return types_.error;
    }
  }
  Type* t = genExpr(arg);
  switch (t->kind) {
    case TypeKind::StaticArray:
      // A static array's bounds are known now, so its value is popped and the bound is pushed as a
      // literal.
      emit(Op::Pop);
      return genLiteral(
          ConstValue{intTypeFor(high ? t->high : t->low), Value::I(high ? t->high : t->low)});
    case TypeKind::DynArray:
    case TypeKind::ConstArray:
      // Dynamic and const arrays start at 0. High is length - 1, so an empty array gives -1.
      if (!high) {
        emit(Op::Pop);
        emit(Op::PushInt, 0);
        return types_.integer;
      }
      emit(Op::ArrLen);
      emit(Op::PushInt, 1);
      emit(Op::SubI);
      return types_.integer;
    case TypeKind::String:
      // Strings are indexed from 1, so Low is always 1 and High is the length.
      if (high) {
        emit(Op::StrLen);
      } else {
        emit(Op::Pop);
        emit(Op::PushInt, 1);
      }
      return types_.integer;
    case TypeKind::Error:
      return t;
    default:
      // Any other ordinal value is discarded and its type's bound is pushed. For example, High of
      // a Char-typed expression gives the Char type's high.
      if (t->IsOrdinal()) {
        emit(Op::Pop);
        return genLiteral(ConstValue{t, Value::I(high ? t->high : t->low)});
      }
      error(where, "Ordinal or array type required");
      return types_.error;
  }
}

Type* CodeGenerator::genIncDec(ExprList& args, const std::string& key, SourcePos where) {
  // Inc and Dec take one or two arguments. For any other count, argCount against 1 gives the
  // message.
  if (args.empty() || args.size() > 2) {
    argCount(args, 1, where);
    return types_.void_type;
  }
  bool inc = key == "INC";
  Expr& target = *args[0];
  Symbol* s = target.kind == ExprKind::Name ? lookup(target.text) : nullptr;
  // A non-reference, writable variable of the current routine level is loaded and stored by slot.
  // Everything else goes through a reference, which Dup keeps below the loaded value for the final
  // StoreRef.
  bool simple = s && s->kind == Symbol::Var && !s->by_ref && !s->read_only && outerHops(s) == 0;
  Type* t;
  if (simple) {
    t = loadSymbol(s, where);
  } else {
    t = genRef(target);
    emit(Op::Dup);
    emit(Op::LoadRef);
  }
  if (!t->IsOrdinal() && t->kind != TypeKind::Error) error(target.where, "Ordinal type required");
  if (args.size() == 2)
    convert(genExpr(*args[1]), types_.int64, args[1]->where);
  else
    emit(Op::PushInt, 1);
  emit(inc ? Op::AddI : Op::SubI);
  // Integers narrower than Int64 are wrapped back into their own range after the add. Chars keep
  // only their low 8 bits, so Inc of the char with code 255 gives code 0.
  if (t->kind == TypeKind::Int && t->int_kind != IntKind::Int64)
    emit(Op::Wrap, static_cast<int>(t->int_kind));
  if (t->kind == TypeKind::Char) {
    emit(Op::PushInt, 255);
    emit(Op::AndI);
  }
  if (simple) {
    emit(s->global ? Op::StoreGlobal : Op::StoreLocal, s->slot);
  } else {
    emit(Op::StoreRef);
  }
  // The 0 pushed here makes the call leave one value, the same as argCount's failure path.
  emit(Op::PushInt, 0);
  return types_.void_type;
}

}  // namespace kalvex::script
