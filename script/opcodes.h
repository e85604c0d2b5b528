#pragma once
// The virtual machine's instructions: name and number of operand words.
// Code is a sequence of 32-bit words; an instruction's position is the index of its first word.

#include <cstdint>
#include <string_view>

namespace kalvex::script {

#define KALVEX_SCRIPT_OPCODES(X)                                                        \
  X(PushInt, 1)   /* value */                                                           \
  X(PushConst, 1) /* constant index */                                                  \
  X(PushNil, 0)                                                                         \
  X(PushEmptyStr, 0)                                                                    \
  X(Pop, 0)                                                                             \
  X(Dup, 0)                                                                             \
  X(LoadLocal, 1) /* slot */                                                            \
  X(StoreLocal, 1)                                                                      \
  X(LoadGlobal, 1)                                                                      \
  X(StoreGlobal, 1)                                                                     \
  X(RefLocal, 1)                                                                        \
  X(RefGlobal, 1)                                                                       \
  X(LoadRef, 0)      /* ref -> value */                                                 \
  X(StoreRef, 0)     /* ref value -> */                                                 \
  X(LoadLocalRef, 1) /* value of the variable a var parameter's slot refers to */       \
  X(Copy, 0)         /* deep copy of a record or static array */                        \
  X(Init, 2)         /* slot, constant index: local := copy of a prototype */           \
  X(AddI, 0)                                                                            \
  X(SubI, 0)                                                                            \
  X(MulI, 0)                                                                            \
  X(DivI, 0)                                                                            \
  X(ModI, 0)                                                                            \
  X(NegI, 0)                                                                            \
  X(AndI, 0)                                                                            \
  X(OrI, 0)                                                                             \
  X(XorI, 0)                                                                            \
  X(NotI, 0)                                                                            \
  X(NotB, 0)                                                                            \
  X(ShlI, 0)                                                                            \
  X(ShrI, 0)                                                                            \
  X(AddF, 0)                                                                            \
  X(SubF, 0)                                                                            \
  X(MulF, 0)                                                                            \
  X(DivF, 0)                                                                            \
  X(NegF, 0)                                                                            \
  X(IntToFloat, 0)                                                                      \
  X(IntToFloat2, 0) /* converts the value below the top */                              \
  X(Wrap, 1)        /* integer kind: wraps to the kind's size */                        \
  X(RoundFloat, 1)  /* float kind: Single precision, Currency's four decimals */        \
  X(EqI, 0)                                                                             \
  X(NeI, 0)                                                                             \
  X(LtI, 0)                                                                             \
  X(LeI, 0)                                                                             \
  X(GtI, 0)                                                                             \
  X(GeI, 0)                                                                             \
  X(EqF, 0)                                                                             \
  X(NeF, 0)                                                                             \
  X(LtF, 0)                                                                             \
  X(LeF, 0)                                                                             \
  X(GtF, 0)                                                                             \
  X(GeF, 0)                                                                             \
  X(EqS, 0)                                                                             \
  X(NeS, 0)                                                                             \
  X(LtS, 0)                                                                             \
  X(LeS, 0)                                                                             \
  X(GtS, 0)                                                                             \
  X(GeS, 0)                                                                             \
  X(EqO, 0) /* object identity */                                                       \
  X(NeO, 0)                                                                             \
  X(Concat, 0)                                                                          \
  X(AppendLocal, 1) /* slot: string local += top */                                     \
  X(AppendGlobal, 1)                                                                    \
  X(CharToStr, 0)                                                                       \
  X(StrIndex, 0)     /* string index -> char */                                         \
  X(StrStoreChar, 0) /* ref index char -> */                                            \
  X(Jump, 1)         /* target */                                                       \
  X(JumpIfFalse, 1)                                                                     \
  X(JumpIfTrue, 1)                                                                      \
  X(ForLoop, 3) /* var (slot, or -1-global), limit slot, body: ++var while < limit */   \
  X(ForLoopDown, 3)                                                                     \
  X(Call, 1)         /* procedure number */                                             \
  X(CallIndirect, 0) /* procedure number -> : calls it with the arguments below */      \
  X(CallNested, 2)   /* procedure number, links out to the enclosing routine's frame */ \
  X(LoadOuter, 2)    /* links out, slot: a local of an enclosing routine */             \
  X(RefOuter, 2)     /* links out, slot: a reference to it */                           \
  X(CallHost, 2)     /* host function index, argument count */                          \
  X(CallBuiltin, 2)  /* builtin id, argument count */                                   \
  X(CallMember, 2)   /* member id, argument count including the object */               \
  X(NewObject, 1)    /* class index */                                                  \
  X(Ret, 0)                                                                             \
  X(Index, 0)    /* aggregate index -> element */                                       \
  X(RefIndex, 0) /* aggregate index -> reference */                                     \
  X(SubLow, 1)   /* static array low bound: index - low */                              \
  X(GetField, 1)                                                                        \
  X(RefField, 1)                                                                        \
  X(MakeArray, 1) /* count: the values on the stack become an open array */             \
  X(StrLen, 0)                                                                          \
  X(ArrLen, 0)                                                                          \
  X(SetLengthStr, 0) /* ref length -> */                                                \
  X(SetLengthArr, 1) /* element prototype constant, or -1: ref length -> */             \
  X(TryExcept, 1)    /* handler target */                                               \
  X(TryFinally, 1)                                                                      \
  X(PopHandler, 0)                                                                      \
  X(EndFinally, 0)     /* re-raises an error the finally block was entered for */       \
  X(DiscardFinally, 0) /* leaves a finally block early, forgetting its error */         \
  X(EndExcept, 0)                                                                       \
  X(Raise, 0)        /* code message -> */                                              \
  X(RaiseObject, 0)  /* exception object -> */                                          \
  X(Reraise, 0)      /* raises the error the except block handles again */              \
  X(ExceptObject, 0) /* -> the object of the error the except block handles */          \
  X(IsClass, 1)      /* class index: object -> Boolean */                               \
  X(SetOp, 1)        /* SetOpKind: set operations */                                    \
  X(IntLocalsOp, 5)  /* a, b, c, subtract?, integer kind: c := a + b (or a - b) */      \
  X(IncLocal, 3)     /* slot, amount, integer kind: local += amount */                 \
  X(IndexVar, 2)      /* array variable (slot, or -1-global), low bound: index -> element */ \
  X(StoreIndexVar, 2) /* array variable, low bound: index value -> */                    \
  X(JumpEqI, 1)       /* target: a b -> , jumps when a = b */                              \
  X(JumpNeI, 1)                                                                         \
  X(JumpLtI, 1)                                                                         \
  X(JumpLeI, 1)                                                                         \
  X(JumpGtI, 1)                                                                         \
  X(JumpGeI, 1)                                                                         \
  X(LoadLocalAdd, 3) /* slot, amount, integer kind: -> local + amount */

enum class Op : int32_t {
#define KALVEX_OP_ENUM(name, operands) name,
  KALVEX_SCRIPT_OPCODES(KALVEX_OP_ENUM)
#undef KALVEX_OP_ENUM
};

int OperandCount(Op op);
std::string_view OpName(Op op);

}  // namespace kalvex::script
