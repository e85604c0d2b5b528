/*
 * Compiles calls into stack code: named routines, procedural variables, type casts, built-in table
 * routines and class members. genCall resolves the callee name and hands off to genRoutineCall,
 * genProcVarCall, genTypeCast, genMemberCall or genBuiltin. Those push the arguments in parameter
 * order through genArgument or genLetterArgument, then emit the call instruction. Built-ins and
 * class members describe their parameters with single letters, and typeOfLetter turns each letter
 * into a type. genBuiltin tries genSpecial first and falls back to the builtin table.
 */
#include <cstring>

#include "platform/text/text_compare.h"
#include "script/builtins.h"
#include "script/classes_extra.h"
#include "script/codegen.h"
#include "script/objects.h"

namespace kalvex::script {

Type* CodeGenerator::genCall(Expr& callee, ExprList* args, SourcePos where, bool parens) {
  // A dotted callee such as X.Foo(...) is a member call on X or, when X names a class, a
  // constructor call.
  if (callee.kind == ExprKind::Field) return genMemberCall(*callee.left, callee.text, args, where);
  if (callee.kind != ExprKind::Name) {
    error(where, "Procedure or function expected");
    return types_.error;
  }
  Symbol* s = lookup(callee.text);
  if (s && s->kind == Symbol::Proc) return genRoutineCall(s->routine, args, where);
  if (s && (s->kind == Symbol::Var || s->kind == Symbol::ResultVar) &&
      s->type->kind == TypeKind::Procedural)
    return genProcVarCall(s, args, where);
  // A type name is a cast only when written with an argument list. Without one, it falls through
  // to the "not a procedure or function" error.
  if (s && s->kind == Symbol::TypeName && args) return genTypeCast(s->type, *args, where);
  if (s) {
    error(where, "'" + callee.text + "' is not a procedure or function");
    emit(Op::PushInt, 0);
    return types_.error;
  }
  bool handled = false;
  Type* t = genBuiltin(callee.text, args, where, &handled);
  if (handled) return t;
  error(callee.where, "Unknown identifier '" + callee.text + "'");
  // The arguments of an unknown routine are still generated and popped, so errors inside them are
  // reported. The 0 pushed afterwards keeps the stack holding one value.
  if (args) {
    for (ExprPtr& a : *args) {
      genExpr(*a);
      emit(Op::Pop);
    }
  }
  emit(Op::PushInt, 0);
  (void)parens;
  return types_.error;
}

Type* CodeGenerator::genRoutineCall(Routine* r, ExprList* args, SourcePos where) {
  size_t given = args ? args->size() : 0;
  size_t required = 0;
  // Parameters without a default value are required. For example, with (a, b = 5) one or two
  // arguments are accepted, and with one the literal 5 is pushed for b.
  for (const ParamInfo& p : r->params)
    if (!p.default_value) ++required;
  if (given < required || given > r->params.size()) {
    error(where, given < required ? "Not enough actual parameters" : "Too many actual parameters");
    emit(Op::PushInt, 0);
    return r->result ? r->result : types_.void_type;
  }
  for (size_t i = 0; i < r->params.size(); ++i) {
    const ParamInfo& p = r->params[i];
    if (i < given) {
      genArgument(p, *(*args)[i]);
    } else {
      genLiteral(ConstValue{p.type, *p.default_value});
    }
  }
  if (r->host)
    emit(Op::CallHost, r->index, static_cast<int>(r->params.size()));
  else if (r->level > 1)  // its enclosing routine's frame is found this many links out
    emit(Op::CallNested, r->index, fn_->level - (r->level - 1));
  else
    emit(Op::Call, r->index);
  return r->result ? r->result : types_.void_type;
}

void CodeGenerator::genArgument(const ParamInfo& p, Expr& arg) {
  // Var and out parameters pass a reference. Their type must be identical, an open-array match, or
  // an integer of the same int_kind.
  if (p.mode == ParamMode::Var || p.mode == ParamMode::Out) {
    Type* t = genRef(arg);
    if (!sameType(t, p.type) && !fitsOpenArray(t, p.type) &&
        !(t->kind == TypeKind::Int && p.type->kind == TypeKind::Int &&
          t->int_kind == p.type->int_kind))
      error(arg.where, "Types of actual and formal var parameters must be identical");
    return;
  }
  // A set literal given for a const or dynamic array parameter is built as an array instead of a
  // set.
  if (arg.kind == ExprKind::SetLit &&
      (p.type->kind == TypeKind::ConstArray || p.type->kind == TypeKind::DynArray)) {
    genOpenArray(arg, p.type->kind == TypeKind::DynArray ? p.type->element : nullptr);
    return;
  }
  Type* t = genValueFor(arg, p.type);
  // A static array passed to an open array is pushed as it is, with no conversion.
  if (fitsOpenArray(t, p.type)) {
    if (p.mode == ParamMode::Value) emit(Op::Copy);  // the routine may change its copy
    return;
  }
  convert(t, p.type, arg.where);
}

// Calls the routine a procedural variable holds.
Type* CodeGenerator::genProcVarCall(Symbol* var, ExprList* args, SourcePos where) {
  Type* t = var->type;
  size_t given = args ? args->size() : 0;
  if (given != t->fields.size()) {
    error(where,
          given < t->fields.size() ? "Not enough actual parameters" : "Too many actual parameters");
    emit(Op::PushInt, 0);
    return t->element ? t->element : types_.void_type;
  }
  for (size_t i = 0; i < given; ++i) {
    // A procedural type stores its parameters in fields, their modes in param_modes and its result
    // type in element. The modes are rebuilt into ParamInfo values with no defaults, so every
    // argument must be given.
    ParamInfo p{t->fields[i].name, t->fields[i].type, static_cast<ParamMode>(t->param_modes[i]),
                std::nullopt};
    genArgument(p, *(*args)[i]);
  }
  // The routine value is loaded after the arguments, so CallIndirect finds it on top of the stack.
  loadSymbol(var, where);
  emit(Op::CallIndirect);
  return t->element ? t->element : types_.void_type;
}

Type* CodeGenerator::genValueFor(Expr& e, Type* to) {
  // Only where a procedural value is expected does a bare routine or procedural-variable name
  // stand for itself rather than for a call.
  if (to->kind != TypeKind::Procedural || e.kind != ExprKind::Name) return genExpr(e);
  Symbol* s = lookup(e.text);
  if (s && s->kind == Symbol::Proc) return genRoutineValue(e, e.where);
  if (s && (s->kind == Symbol::Var || s->kind == Symbol::ResultVar) &&
      s->type->kind == TypeKind::Procedural)
    return loadSymbol(s, e.where);
  return genExpr(e);
}

// @Routine, or a routine's name where a procedural value is expected.
Type* CodeGenerator::genRoutineValue(Expr& name, SourcePos where) {
  Symbol* s = name.kind == ExprKind::Name ? lookup(name.text) : nullptr;
  if (s && (s->kind == Symbol::Var || s->kind == Symbol::ResultVar) &&
      s->type->kind == TypeKind::Procedural)
    return loadSymbol(s, where);
  if (!s || s->kind != Symbol::Proc) {
    error(where, "Routine or procedural variable expected after '@'");
    emit(Op::PushInt, 0);
    return types_.error;
  }
  markUsed(s);
  Routine* r = s->routine;
  // The error is reported but the routine's index is still pushed, so code generation continues.
  if (r->host || r->level > 1)
    error(where, "'" + r->name + "' cannot be assigned to a procedural variable: only the " +
                     "script's own routines declared at the top level can");
  emit(Op::PushInt, r->index);
  return proceduralType(*r);
}

// A static array passed for an open-array parameter of its element type; indexed from 0 there.
bool CodeGenerator::fitsOpenArray(const Type* arg, const Type* param) const {
  return param->open_array && arg->kind == TypeKind::StaticArray &&
         sameType(arg->element, param->element);
}

// [a, b, c] as an open array; `element` null for "array of const".
Type* CodeGenerator::genOpenArray(Expr& set, Type* element) {
  for (ExprPtr& item : set.items) {
    // A range still pushes 0, so the MakeArray count matches the number of items.
    if (item->kind == ExprKind::Range) {
      error(item->where, "Ranges are not allowed here");
      emit(Op::PushInt, 0);
      continue;
    }
    Type* t = genExpr(*item);
    if (element) {
      convert(t, element, item->where);
    } else if (t->kind == TypeKind::Char) {
      emit(Op::CharToStr);
    } else if (t->kind == TypeKind::Void) {
      error(item->where, "Expression expected");
    }
  }
  emit(Op::MakeArray, static_cast<int>(set.items.size()));
  return element ? types_.error : types_.const_array;
}

Type* CodeGenerator::typeOfLetter(char c) {
  static constexpr std::pair<char, const char*> kNamed[] = {
      {'o', "TStrings"},      {'j', "TObject"},      {'m', "TComponent"},
      {'t', "TStream"},       {'l', "TCollection"},  {'n', "TCollectionItem"},
      {'r', "TReplaceFlags"}, {'g', "TFloatFormat"}, {'d', "TDuplicates"}};
  // Letters for named classes and enums are looked up by name first. Then come the built-in scalar
  // letters, and any other letter means no value.
  for (const auto& [letter, name] : kNamed)
    if (letter == c) return namedType(name, {});
  switch (c) {
    case 'i':
      return types_.int64;
    case 'e':
      return types_.extended;
    case 's':
      return types_.string;
    case 'c':
      return types_.char_type;
    case 'b':
      return types_.boolean;
    case 'a':
      return types_.const_array;
    default:
      return types_.void_type;
  }
}

Type* CodeGenerator::genBuiltin(const std::string& name, ExprList* args, SourcePos where,
                                bool* handled) {
  ExprList none;
  ExprList& a = args ? *args : none;
  Type* t = genSpecial(name, a, where, handled);
  if (*handled) return t;
  // A name missing from both tables leaves *handled false, and genCall then reports the unknown
  // identifier.
  auto [first, count] = FindBuiltin(name);
  if (first < 0) return types_.error;
  *handled = true;
  return genTableBuiltin(first, count, a, where);
}

// An argument for a parameter given by its letter; upper-case letters are var parameters.
void CodeGenerator::genLetterArgument(char letter, Expr& arg) {
  if (letter >= 'A' && letter <= 'Z') {
    Type* t = genRef(arg);
    // The reference's kind must match the kind of the lower-case letter's type, and any two
    // integer kinds pass. For example, 'S' requires a string variable.
    Type* want = typeOfLetter(static_cast<char>(letter - 'A' + 'a'));
    bool ints = t->kind == TypeKind::Int && want->kind == TypeKind::Int;
    if (t->kind != want->kind && !ints && t->kind != TypeKind::Error)
      error(arg.where, "Types of actual and formal var parameters must be identical");
  } else if (letter == 'k') {
    // a class named as a value: only TCollectionItem's items can be made here
    Symbol* s = arg.kind == ExprKind::Name ? lookup(arg.text) : nullptr;
    if (!s || s->kind != Symbol::TypeName || s->type->kind != TypeKind::Class ||
        !s->type->cls->InheritsFrom(&kTCollectionItemClass))
      error(arg.where, "TCollectionItem class expected");
    else
      markUsed(s);
    // The class is checked only here at compile time. The call receives 0 in its place.
    emit(Op::PushInt, 0);
  } else if (letter == 'a' && arg.kind == ExprKind::SetLit) {
    genOpenArray(arg, nullptr);
  } else {
    convert(genExpr(arg), typeOfLetter(letter), arg.where);
  }
}

Type* CodeGenerator::genTableBuiltin(int first, int count, ExprList& args, SourcePos where) {
  int id = -1;
  // The overloads sit at first .. first+count-1 and are told apart only by parameter count. If
  // several have the same count, the last one wins.
  for (int i = first; i < first + count; ++i)
    if (std::strlen(GetBuiltin(i).params) == args.size()) id = i;
  if (id < 0) {
    // The message compares the argument count with the first overload's parameter count.
    error(where, args.size() < std::strlen(GetBuiltin(first).params)
                     ? "Not enough actual parameters"
                     : "Too many actual parameters");
    emit(Op::PushInt, 0);
    return types_.error;
  }
  const BuiltinInfo& b = GetBuiltin(id);
  for (size_t i = 0; i < args.size(); ++i) genLetterArgument(b.params[i], *args[i]);
  emit(Op::CallBuiltin, id, static_cast<int>(args.size()));
  return typeOfLetter(b.result);
}

Type* CodeGenerator::genTypeCast(Type* to, ExprList& args, SourcePos where) {
  if (args.size() != 1) {
    error(where, "Invalid typecast");
    emit(Op::PushInt, 0);
    return types_.error;
  }
  Type* from = genExpr(*args[0]);
  if (from->kind == TypeKind::Error || to->kind == TypeKind::Error) return to;
  // Ordinal casts reinterpret the value: non-Int64 integers are wrapped to the target kind and
  // chars keep 8 bits. Any non-Boolean becomes a Boolean by testing it against 0. For example,
  // Boolean(5) tests 5 <> 0 and gives true.
  if (to->IsOrdinal() && from->IsOrdinal()) {
    if (to->kind == TypeKind::Int && to->int_kind != IntKind::Int64)
      emit(Op::Wrap, static_cast<int>(to->int_kind));
    if (to->kind == TypeKind::Char) {
      emit(Op::PushInt, 255);
      emit(Op::AndI);
    }
    if (to->kind == TypeKind::Bool && from->kind != TypeKind::Bool) {
      emit(Op::PushInt, 0);
      emit(Op::NeI);
    }
    return to;
  }
  if (to->kind == TypeKind::Float && from->IsNumeric()) {
    convert(from, to, where);
    return to;
  }
  if (to->kind == TypeKind::String && from->IsStringLike()) {
    convert(from, to, where);
    return to;
  }
  // A class-to-class or nil-to-class cast emits no code and only changes the static type.
  if (to->kind == TypeKind::Class && (from->kind == TypeKind::Class || from->kind == TypeKind::Nil))
    return to;
  if (assignable(from, to) && sameType(from, to)) return to;
  error(where, "Invalid typecast");
  return types_.error;
}

Type* CodeGenerator::genMemberCall(Expr& object_expr, const std::string& name, ExprList* args,
                                   SourcePos where) {
  if (object_expr.kind == ExprKind::Name) {
    Symbol* s = lookup(object_expr.text);
    // A class name on the left means a constructor call. NewObject creates the object first, and a
    // constructor other than plain Create then runs on it with its arguments. Plain Create takes
    // none.
    if (s && s->kind == Symbol::TypeName) {
      markUsed(s);
      const MemberInfo* m =
          s->type->kind == TypeKind::Class ? FindMember(s->type->cls, name) : nullptr;
      if (!m || !IsConstructor(m)) {
        error(where, "Unknown identifier '" + name + "'");
        emit(Op::PushInt, 0);
        return types_.error;
      }
      if (!s->type->cls->creatable) {
        bool no_source =
            s->type->cls == &kTHandleStreamClass || s->type->cls == &kTResourceStreamClass;
        error(where, no_source
                         ? "'" + s->type->name + "' cannot be created: a script has no " +
                               "file handles or resources to give it"
                         : "Cannot create an instance of abstract class '" + s->type->name + "'");
        emit(Op::PushInt, 0);
        return types_.error;
      }
      emit(Op::NewObject, ClassIndex(s->type->cls));
      if (m->id != MemberId::Create)
        genMember(m, args, where);
      else if (args && !args->empty())
        error(where, "Too many actual parameters");
      return s->type;
    }
  }
  Type* t = genExpr(object_expr);
  if (t->kind == TypeKind::Error) return t;
  if (t->kind != TypeKind::Class) {
    error(where, "Record, object or class type required");
    return types_.error;
  }
  const MemberInfo* m = FindMember(t->cls, name);
  // Constructors cannot be called through an existing object. There they are reported as unknown.
  if (!m || IsConstructor(m)) {
    error(where, "Unknown identifier '" + name + "'");
    return types_.error;
  }
  return genMember(m, args, where);
}

// Calls member `m` on the object on the stack; `args` are its arguments or indices.
Type* CodeGenerator::genMember(const MemberInfo* m, ExprList* args, SourcePos where) {
  if (!m) return types_.error;
  size_t given = args ? args->size() : 0;
  size_t wanted = std::strlen(m->params);
  if (given != wanted) {
    error(where, given < wanted ? "Not enough actual parameters" : "Too many actual parameters");
    return types_.error;
  }
  for (size_t i = 0; i < given; ++i) genLetterArgument(m->params[i], *(*args)[i]);
  // The operand count includes the object below the arguments.
  emit(Op::CallMember, static_cast<int>(m->id), static_cast<int>(given + 1));
  return m->result == 'v' ? types_.void_type : typeOfLetter(m->result);
}

// The object is on the stack; stores `value` through property `m` with `indices`.
void CodeGenerator::genPropertyStore(const MemberInfo* m, const std::string& name,
                                     const std::vector<Expr*>& indices, Expr& value,
                                     SourcePos where) {
  // A property whose setter is MemberId::Create has no setter and counts as read-only. The number
  // of indices must also match its parameter letters exactly.
  if (!m || !m->is_property || m->setter == MemberId::Create ||
      std::strlen(m->params) != indices.size()) {
    error(where, !m               ? "Unknown identifier '" + name + "'"
                 : m->is_property ? "Cannot assign to a read-only property '" + name + "'"
                                  : "Left side cannot be assigned to");
    return;
  }
  for (size_t i = 0; i < indices.size(); ++i)
    convert(genExpr(*indices[i]), typeOfLetter(m->params[i]), indices[i]->where);
  convert(genExpr(value), typeOfLetter(m->result), value.where);
  // The stack holds the object, the indices and the value, hence indices + 2. The setter's result
  // is popped because a store leaves nothing.
  emit(Op::CallMember, static_cast<int>(m->setter), static_cast<int>(indices.size() + 2));
  emit(Op::Pop);
}

}  // namespace kalvex::script
