/*
 * Runs compiled procedures on a stack machine. Run resets the limits and error state, enters the
 * requested procedure and calls loop. loop keeps the stack pointer, instruction pointer and frame
 * base in locals, and writes them back to the VM before anything that may throw or read them. A
 * thrown error returns to Run, which records where it happened and asks unwind for the innermost
 * try handler; loop then restarts at that handler, or Run returns false with the error stored.
 * Global opcodes index the vector that Reset fills. The stack is one fixed block of raw Value
 * slots that are built and destroyed by hand.
 */
#include "script/vm.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

#include "platform/base/errors.h"
#include "platform/text/text_convert.h"
#include "script/host_args.h"
#include "script/objects.h"
#include "script/opcodes.h"
#include "script/runtime_error.h"
#include "script/set_ops.h"
#include "script/types.h"

namespace kalvex::script {

namespace {

// The number of Value slots allocated at construction. The stack never grows; enterProc checks
// each new frame against this.
constexpr size_t kStackCapacity = 1u << 20;

// kind is a FloatKind number. Single (0) rounds through float. Currency (3) keeps four decimals:
// 1.23456 becomes nearbyint(12345.6) / 10000 = 1.2346. Infinities and NaN are left as they are.
double RoundFloat(double v, int kind) {
  if (kind == 0) return static_cast<float>(v);
  if (kind == 3 && std::isfinite(v)) return std::nearbyint(v * 10000.0) / 10000.0;
  return v;
}

// Unsigned arithmetic wraps modulo 2^64, so INT64_MAX + 1 gives INT64_MIN instead of signed
// overflow.
int64_t Add(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t Sub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t Mul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// A nil aggregate, such as an empty dynamic array, is reported as out of range.
AggObj* AggOf(const Value& v) {
  if (v.kind() != Value::Agg || !v.heap()) throw RuntimeError("Out of array range");
  return static_cast<AggObj*>(v.heap());
}

[[noreturn, gnu::cold, gnu::noinline]] void ArrayRangeError() {
  throw RuntimeError("Out of array range");
}

// Element `index` of the array `v`; a range error when there is none.
inline Value& ElementAt(const Value& v, int64_t index) {
  auto* agg = static_cast<AggObj*>(v.heap());
  if (v.kind() != Value::Agg || !agg || static_cast<uint64_t>(index) >= agg->items.size())
      [[unlikely]]
    ArrayRangeError();
  return agg->items[static_cast<size_t>(index)];
}

// Validates the index against the array, then narrows it to the 32-bit form that element
// references carry.
uint32_t CheckedIndex(const Value& agg_value, int64_t index) {
  ElementAt(agg_value, index);
  return static_cast<uint32_t>(index);
}

// The start of the instruction that `ip` (somewhere after its operation word) belongs to.
int InstructionAt(const ProcCode& proc, const int32_t* ip) {
  int target = static_cast<int>(ip - proc.code.data()) - 1;
  int at = 0;
  while (at < static_cast<int>(proc.code.size())) {
    int next = at + 1 + OperandCount(static_cast<Op>(proc.code[at]));
    if (target < next) return at;
    at = next;
  }
  return at;
}

}  // namespace

// Raw memory only; slots become Values through placement new as they are pushed, and popTo
// destroys them.
VM::VM(const Program& program) : program_(program), capacity_(kStackCapacity) {
  stack_ = static_cast<Value*>(::operator new(capacity_ * sizeof(Value)));
  sp_ = stack_;
}

// Held objects are dropped before the stack is cleared so that lists and the objects they hold can
// be freed; the raw block is freed last.
VM::~VM() {
  dropHeldObjects();
  popTo(stack_);
  ::operator delete(stack_);
}

// Each run gets its own clone of the initial values, so a record or static array changed by one
// run does not reach the program's constants.
void VM::Reset() {
  globals_.clear();
  globals_.reserve(program_.global_init.size());
  for (const Value& v : program_.global_init) globals_.push_back(CloneValue(v));
}

void VM::Clear() {
  dropHeldObjects();
  popTo(stack_);
  globals_.clear();
  frames_.clear();
  handlers_.clear();
  pending_.clear();
  handled_.clear();
}

// Objects a list holds may hold the list: letting go of them at the end of a run frees both.
void VM::dropHeldObjects() {
  for (Value& holder : members_.holders) {
    if (auto* list = static_cast<ScriptStringList*>(holder.heap())) {
      list->DropObjects();
      list->held = false;
    }
  }
  members_.holders.clear();
}

// Destroys slots from the top down to new_sp; the slots below it are untouched.
void VM::popTo(Value* new_sp) {
  while (sp_ > new_sp) (--sp_)->~Value();
}

void VM::fail(const std::string& message) { throw RuntimeError(message); }

// Host code raises UTF-8 texts; the script and its error report hold Windows-1252.
Value VM::callHost(int index, HostArgs& args) {
  try {
    return program_.hosts[index](args);
  } catch (const Exception& e) {
    throw RuntimeError(Utf8ToAnsi(e.what()));
  }
}

// Shared like any string value: whatever changes a string in place first checks it holds
// the only reference.
const Value& VM::charString(int64_t code) {
  auto c = static_cast<uint8_t>(code);
  CharString& entry = char_strings_[c % std::size(char_strings_)];
  if (entry.code != c) {
    entry.code = c;
    entry.text = Value::S(std::string(1, static_cast<char>(c)));
  }
  return entry.text;
}

// Post-decrement: with a limit of N, N steps pass and step N + 1 throws. A limit of 0 means
// UINT64_MAX steps.
void VM::countStep() {
  if (steps_left_-- == 0) throw RuntimeAbort("Script step limit exceeded");
}

// Cells are taken from the run's budget, and the run aborts before the budget would go negative.
void VM::chargeCells(uint64_t cells) {
  if (cells > cells_left_) throw RuntimeAbort("Out of memory: too many array elements");
  cells_left_ -= cells;
}

namespace {

// Elements of an aggregate, nested ones included.
uint64_t CellCount(const Value& v) {
  if (v.kind() != Value::Agg || !v.heap()) return 1;
  uint64_t n = 1;
  for (const Value& item : static_cast<AggObj*>(v.heap())->items) n += CellCount(item);
  return n;
}

}  // namespace

// Follows the outer links hops times from the newest frame; 0 hops gives the current frame.
size_t VM::outerFrame(int hops) const {
  size_t f = frames_.size() - 1;
  while (hops-- > 0) f = frames_[f].outer;
  return f;
}

// The caller has already pushed the arguments, so they become the first locals at base. The
// remaining locals are filled with integer 0. The frame records the caller's ip_, which is null
// for the procedure Run enters; Ret leaves loop when it sees that.
void VM::enterProc(int index, size_t outer) {
  const ProcCode& proc = program_.procs[index];
  if (static_cast<int>(frames_.size()) >= limits_.max_call_depth)
    throw RuntimeAbort("Call depth limit exceeded");
  Value* base = sp_ - proc.param_count;
  size_t need = static_cast<size_t>(proc.frame_size) + proc.code.size() + 8;
  // Counts from base: the frame's slots, plus the code length, plus 8 more slots.
  if (static_cast<size_t>(base - stack_) + need > capacity_) throw RuntimeAbort("Stack overflow");
  for (int i = proc.param_count; i < proc.frame_size; ++i) new (sp_++) Value();
  frames_.push_back(Frame{&proc, ip_, base, outer});
  ip_ = proc.code.data();
}

// Runs procedure proc from a clean state and returns true when it finishes. On false the error is
// left in error_ and the stack is emptied.
bool VM::Run(int proc) {
  ctx_ = ExecContext();
  ctx_.max_string = limits_.max_string;
  ctx_.string_budget = limits_.max_string_bytes;
  cells_left_ = limits_.max_cells;
  members_.file_access = limits_.file_access;
  steps_left_ = limits_.max_steps ? limits_.max_steps : UINT64_MAX;
  error_ = ExecError();
  frames_.clear();
  handlers_.clear();
  pending_.clear();
  handled_.clear();
  popTo(stack_);
  ip_ = nullptr;
  enterProc(proc);
  for (;;) {
    ExecError err;
    bool fatal = false;
    // Abort errors, exhausted memory and an ExecError thrown by EndFinally are fatal: no script
    // handler gets them. Other errors go through unwind.
    try {
      loop();
      dropHeldObjects();
      return true;
    } catch (const RuntimeAbort& e) {
      err.message = e.what();
      fatal = true;
    } catch (const RuntimeError& e) {
      err.message = e.what();
      err.code = e.code;
      err.object = e.object;
    } catch (const Exception& e) {
      err.message = e.what();
    } catch (const std::bad_alloc&) {
      err.message = "Out of memory";
      fatal = true;
    } catch (const std::length_error&) {
      err.message = "Out of memory";
      fatal = true;
    } catch (const ExecError& original) {
      err = original;
      fatal = true;
    } catch (const std::exception& e) {
      err.message = e.what();  // whatever else a host function throws
    }
    // The position is recorded only when the error has none yet, so an error re-thrown from a
    // finally block keeps the place where it first happened.
    if (err.proc < 0 && !frames_.empty() && ip_) {
      const ProcCode* p = frames_.back().proc;
      err.proc = static_cast<int>(p - program_.procs.data());
      err.position = InstructionAt(*p, ip_);
    }
    // After a handler is found, the outer loop calls loop again, which resumes at the handler's
    // target.
    if (fatal || !unwind(err)) {
      dropHeldObjects();
      error_ = err;
      frames_.clear();
      handlers_.clear();
      popTo(stack_);
      return false;
    }
  }
}

// Pops the innermost handler and cuts frames and stack back to the state recorded by TryExcept or
// TryFinally. Returns false when there is none.
bool VM::unwind(const ExecError& error) {
  if (handlers_.empty()) return false;
  Handler h = handlers_.back();
  handlers_.pop_back();
  frames_.resize(h.frame_count);
  popTo(h.sp);
  ip_ = h.target;
  // Blocks the error left halfway no longer run: their errors are superseded.
  pending_.resize(std::min(pending_.size(), h.pending_count));
  // An error escaping from inside an except block puts back the exception that was current before
  // that block.
  if (handled_.size() > h.handled_count) {
    setException(std::move(handled_[h.handled_count]));
    handled_.resize(h.handled_count);
  }
  // A finally block gets the error queued in pending_ and a marker on the stack, its 1-based
  // index; EndFinally uses the marker to re-raise it.
  if (h.is_finally) {
    pending_.push_back(error);
    new (sp_++) Value(Value::I(static_cast<int64_t>(pending_.size())));
  } else {
    // An except block saves the current exception so that EndExcept can restore it, and makes the
    // new error current.
    handled_.push_back(takeException());
    setException(Handled{error.message, error.code, error.object});
  }
  return true;
}

void VM::setException(Handled h) {
  ctx_.exception_message = std::move(h.message);
  ctx_.exception_code = h.code;
  ctx_.exception_object = std::move(h.object);
}

VM::Handled VM::takeException() {
  return Handled{std::move(ctx_.exception_message), ctx_.exception_code,
                 std::move(ctx_.exception_object)};
}

// The main interpreter. It returns when the entered procedure returns and re-throws any error
// after writing its registers back.
void VM::loop() {
  Value* sp = sp_;
  const int32_t* ip = ip_;
  Value* base = frames_.back().base;
  const std::vector<Value>& consts = program_.constants;
  Value* globals = globals_.data();

// Stores the register copies back in the VM; needed before any call that reads sp_, ip_ or frames,
// such as enterProc, unwind or Run's error report.
#define SYNC_OUT() (sp_ = sp, ip_ = ip)
// Reloads the registers after a call changed frames or the instruction pointer.
#define SYNC_IN() (sp = sp_, ip = ip_, base = frames_.back().base)
#define POP() ((--sp)->~Value())
#define TOP (sp[-1])
// Integer and float operands hold no heap object, so their slots are overwritten in place.
#define BIN_INT(expr)         \
  {                           \
    int64_t b = sp[-1].i();   \
    int64_t a = sp[-2].i();   \
    --sp;                     \
    sp[-1].SetPlainInt(expr); \
    NEXT;                     \
  }
// Float operands may be stored as Int; AsFloat converts them, and the result overwrites the slot
// in place.
#define BIN_FLT(expr)            \
  {                              \
    double b = sp[-1].AsFloat(); \
    double a = sp[-2].AsFloat(); \
    --sp;                        \
    sp[-1].SetPlainFloat(expr);  \
    NEXT;                        \
  }
#define CMP_FLT(cmp)                                \
  {                                                 \
    bool r = sp[-2].AsFloat() cmp sp[-1].AsFloat(); \
    --sp;                                           \
    sp[-1].SetPlainInt(r);                          \
    NEXT;                                           \
  }
// Strings hold heap objects, so the right operand is destroyed through POP and the left slot is
// assigned, which releases its string. Comparison is bytewise.
#define CMP_STR(cmp)                                      \
  {                                                       \
    int c = sp[-2].AsString().compare(sp[-1].AsString()); \
    POP();                                                \
    sp[-1] = Value::I(c cmp 0);                           \
    NEXT;                                                 \
  }

  // Each instruction jumps straight to the next one's code where the compiler can do that.
  // Blocks that hold values jump after their end: a computed goto runs no destructors.
#if defined(__GNUC__)
  static const void* const kTargets[] = {
#define KALVEX_OP_TARGET(name, operands) &&op_##name,
      KALVEX_SCRIPT_OPCODES(KALVEX_OP_TARGET)
#undef KALVEX_OP_TARGET
  };
// Each case also gets a label, so NEXT can jump straight to the next instruction's code through
// kTargets; kTargets is built from the same opcode list, in enum order.
#define CASE(name) \
  case Op::name:   \
    op_##name:
#define NEXT                              \
  do {                                    \
    op = static_cast<Op>(*ip++);          \
    goto* kTargets[static_cast<int>(op)]; \
  } while (0)
#else
// Without computed goto, NEXT breaks back to the switch in the for loop.
#define CASE(name) case Op::name:
#define NEXT break
#endif

  // Whatever an instruction throws, the registers go back to the machine first.
  Op op;
  try {
    for (;;) {
      // Every instruction starts with its operation word; operands follow it, and ip points at the
      // first operand while the case runs.
      op = static_cast<Op>(*ip++);
      switch (op) {
        CASE(PushInt)
        new (sp++) Value(Value::I(*ip++));
        NEXT;
        CASE(PushConst)
        new (sp++) Value(consts[*ip++]);
        NEXT;
        CASE(PushNil)
        new (sp++) Value(Value::Nil());
        NEXT;
        CASE(PushEmptyStr)
        new (sp++) Value(Value::S(""));
        NEXT;
        CASE(Pop)
        POP();
        NEXT;
        CASE(Dup)
        new (sp) Value(sp[-1]);
        ++sp;
        NEXT;
        CASE(LoadLocal)
        new (sp++) Value(base[*ip++]);
        NEXT;
        CASE(StoreLocal)
        base[*ip++].MoveFrom(*--sp);
        NEXT;
        CASE(LoadGlobal)
        new (sp++) Value(globals[*ip++]);
        NEXT;
        CASE(StoreGlobal)
        globals[*ip++].MoveFrom(*--sp);
        NEXT;
        CASE(RefLocal)
        new (sp++) Value(Value::Slot(&base[*ip++]));
        NEXT;
        CASE(RefGlobal)
        new (sp++) Value(Value::Slot(&globals[*ip++]));
        NEXT;
        // Deref returns a variable inside the aggregate that sp[-1] holds. The value is copied
        // first, because assigning over sp[-1] can free that aggregate.
        CASE(LoadRef) {
          SYNC_OUT();
          Value v = Deref(sp[-1]);
          sp[-1] = std::move(v);
        }
        NEXT;
        CASE(StoreRef) {
          // Stack: the reference below the new value. Both slots are popped after the store.
          Value& target = Deref(sp[-2]);
          target = std::move(sp[-1]);
          POP();
          POP();
          NEXT;
        }
        CASE(LoadLocalRef)
        new (sp++) Value(Deref(base[*ip++]));
        NEXT;
        CASE(Copy)
        sp[-1] = CloneValue(sp[-1]);
        NEXT;
        CASE(Init) {
          int slot = *ip++;
          const Value& proto = consts[*ip++];
          // Only an aggregate prototype uses the cell budget: a record with two scalar fields
          // charges 3.
          if (proto.kind() == Value::Agg) chargeCells(CellCount(proto));
          base[slot] = CloneValue(proto);
          NEXT;
        }
        CASE(AddI)
        BIN_INT(Add(a, b))
        CASE(SubI)
        BIN_INT(Sub(a, b))
        CASE(MulI)
        BIN_INT(Mul(a, b))
        CASE(DivI) {
          int64_t b = sp[-1].i(), a = sp[-2].i();
          if (b == 0) fail("Division by zero");
          POP();
          // INT64_MIN / -1 overflows in C++, so division by -1 goes through the wrapping Sub:
          // INT64_MIN div -1 gives INT64_MIN.
          sp[-1] = Value::I(b == -1 ? Sub(0, a) : a / b);
          NEXT;
        }
        CASE(ModI) {
          int64_t b = sp[-1].i(), a = sp[-2].i();
          if (b == 0) fail("Division by zero");
          POP();
          // Any value mod -1 is 0, which avoids the same overflow for INT64_MIN.
          sp[-1] = Value::I(b == -1 ? 0 : a % b);
          NEXT;
        }
        CASE(NegI)
        sp[-1].SetPlainInt(Sub(0, sp[-1].i()));
        NEXT;
        CASE(AndI)
        BIN_INT(a & b)
        CASE(OrI)
        BIN_INT(a | b)
        CASE(XorI)
        BIN_INT(a ^ b)
        CASE(NotI)
        sp[-1].SetPlainInt(~sp[-1].i());
        NEXT;
        CASE(NotB)
        sp[-1].SetPlainInt(sp[-1].i() == 0);
        NEXT;
        // The shift count is masked to 0..63, so 1 shl 64 gives 1. shr shifts as unsigned, so no
        // sign bits are shifted in: -8 shr 1 is a large positive number.
        CASE(ShlI)
        BIN_INT(static_cast<int64_t>(static_cast<uint64_t>(a) << (b & 63)))
        CASE(ShrI)
        BIN_INT(static_cast<int64_t>(static_cast<uint64_t>(a) >> (b & 63)))
        CASE(AddF)
        BIN_FLT(a + b)
        CASE(SubF)
        BIN_FLT(a - b)
        CASE(MulF)
        BIN_FLT(a * b)
        CASE(DivF)
        if (sp[-1].AsFloat() == 0) {
          SYNC_OUT();
          fail(sp[-2].AsFloat() == 0 ? "Invalid floating point operation"
                                     : "Floating point division by zero");
        }
        BIN_FLT(a / b)
        CASE(NegF)
        sp[-1].SetPlainFloat(-sp[-1].AsFloat());
        NEXT;
        CASE(IntToFloat)
        sp[-1].SetPlainFloat(static_cast<double>(sp[-1].i()));
        NEXT;
        // Converts the left operand of a pair when only it is an integer.
        CASE(IntToFloat2)
        sp[-2].SetPlainFloat(static_cast<double>(sp[-2].i()));
        NEXT;
        // The operand is an IntKind number: 300 stored as a Byte (0) becomes 44.
        CASE(Wrap)
        sp[-1].SetPlainInt(WrapInt(sp[-1].i(), *ip++));
        NEXT;
        // The operand is a FloatKind number; see RoundFloat.
        CASE(RoundFloat)
        sp[-1].SetPlainFloat(RoundFloat(sp[-1].AsFloat(), *ip++));
        NEXT;
        CASE(EqI)
        BIN_INT(a == b)
        CASE(NeI)
        BIN_INT(a != b)
        CASE(LtI)
        BIN_INT(a < b)
        CASE(LeI)
        BIN_INT(a <= b)
        CASE(GtI)
        BIN_INT(a > b)
        CASE(GeI)
        BIN_INT(a >= b)
        CASE(EqF)
        CMP_FLT(==)
        CASE(NeF)
        CMP_FLT(!=)
        CASE(LtF)
        CMP_FLT(<)
        CASE(LeF)
        CMP_FLT(<=)
        CASE(GtF)
        CMP_FLT(>)
        CASE(GeF)
        CMP_FLT(>=)
        CASE(EqS)
        CMP_STR(==)
        CASE(NeS)
        CMP_STR(!=)
        CASE(LtS)
        CMP_STR(<)
        CASE(LeS)
        CMP_STR(<=)
        CASE(GtS)
        CMP_STR(>)
        CASE(GeS)
        CMP_STR(>=)
        CASE(EqO) {
          bool r = sp[-2].heap() == sp[-1].heap();
          POP();
          sp[-1] = Value::I(r);
          NEXT;
        }
        CASE(NeO) {
          bool r = sp[-2].heap() != sp[-1].heap();
          POP();
          sp[-1] = Value::I(r);
          NEXT;
        }
        // The string size limit is checked before any bytes are joined.
        CASE(Concat) {
          const std::string& a = sp[-2].AsString();
          const std::string& b = sp[-1].AsString();
          SYNC_OUT();
          CheckStringSize(a.size() + b.size(), ctx_);
          // A left string held only by this slot is extended in place; a shared one is left alone
          // and a joined copy replaces it.
          if (sp[-2].kind() == Value::Str && sp[-2].heap() && sp[-2].heap()->refs == 1) {
            static_cast<StrObj*>(sp[-2].heap())->s += b;
          } else {
            std::string joined;
            joined.reserve(a.size() + b.size());
            joined += a;
            joined += b;
            sp[-2] = Value::TakeString(std::move(joined));
          }
          POP();
          NEXT;
        }
        CASE(AppendLocal)
        CASE(AppendGlobal) {
          // Appends the top of the stack to a variable without pushing the variable first; the
          // operand names the local or global slot.
          Value& target = op == Op::AppendLocal ? base[*ip++] : globals[*ip++];
          const std::string& b = sp[-1].AsString();
          const std::string& a = target.AsString();
          CheckStringLength(a.size() + b.size(), ctx_);
          // Only the appended bytes are charged to the run's string budget.
          ChargeString(b.size(), ctx_);
          if (target.kind() == Value::Str && target.heap() && target.heap()->refs == 1) {
            static_cast<StrObj*>(target.heap())->s += b;
          } else if (!b.empty()) {
            std::string joined;
            joined.reserve(a.size() + b.size());
            joined += a;
            joined += b;
            target = Value::TakeString(std::move(joined));
          }
          POP();
          NEXT;
        }
        CASE(CharToStr)
        sp[-1] = charString(sp[-1].i());
        NEXT;
        // Indexes are 1-based: 'abc'[1] is 97, and 0 or 4 is out of range.
        CASE(StrIndex) {
          const std::string& s = sp[-2].AsString();
          int64_t i = sp[-1].i();
          if (i < 1 || i > static_cast<int64_t>(s.size())) {
            SYNC_OUT();
            fail("Out of string range");
          }
          int64_t c = static_cast<unsigned char>(s[i - 1]);
          POP();
          sp[-1] = Value::I(c);
          NEXT;
        }
        // Stack: a reference to the string variable, then the index, then the character code.
        CASE(StrStoreChar) {
          SYNC_OUT();
          Value& target = Deref(sp[-3]);
          int64_t i = sp[-2].i();
          if (i < 1 || i > static_cast<int64_t>(target.AsString().size()))
            fail("Out of string range");
          // The string is non-empty here because the range check passed, so it has a heap object.
          // A shared string is copied first so that its other holders keep the old text.
          if (target.heap()->refs != 1) target = Value::S(target.AsString());
          static_cast<StrObj*>(target.heap())->s[i - 1] = static_cast<char>(sp[-1].i());
          POP();
          POP();
          POP();
          NEXT;
        }
// Jumps to the target the operand at ip names (relative to the instruction); a jump back
// is a step.
#define TAKE_JUMP()                       \
  {                                       \
    const int32_t* target = ip + *ip - 1; \
    if (target <= ip) countStep();        \
    ip = target;                          \
    NEXT;                                 \
  }
        // ip points at the offset, one word after the instruction start, hence the - 1. For an
        // instruction at 20 with offset -5, the target is 21 - 5 - 1 = 15. Every backward jump
        // counts a step, so an endless loop hits the step limit.
        CASE(Jump)
        TAKE_JUMP()
        CASE(JumpIfFalse)
        CASE(JumpIfTrue) {
          bool jump = (sp[-1].i() != 0) == (op == Op::JumpIfTrue);
          POP();
          if (!jump) {
            // Not taken: steps over the offset operand.
            ++ip;
            NEXT;
          }
          TAKE_JUMP()
        }
        CASE(ForLoop)
        CASE(ForLoopDown) {
          // Operands: the loop variable (a local when 0 or more, global -1 - n when negative, so
          // -3 is global 2), the local holding the limit, and the offset back to the body. While
          // the variable has not reached the limit, it steps by one and jumps back; otherwise
          // execution goes on past the three operands.
          Value& var = ip[0] >= 0 ? base[ip[0]] : globals[-1 - ip[0]];
          int64_t limit = base[ip[1]].i();
          bool up = op == Op::ForLoop;
          if (up ? var.i() < limit : var.i() > limit) {
            countStep();
            var.mi() += up ? 1 : -1;
            ip = ip + ip[2] - 1;
          } else {
            ip += 3;
          }
          NEXT;
        }
        CASE(Call) {
          SYNC_OUT();
          // The return address is past the operand; it replaces the ip that SYNC_OUT just stored.
          ip_ = ip + 1;
          countStep();
          enterProc(*ip);
          SYNC_IN();
          NEXT;
        }
        CASE(CallIndirect) {
          // A procedural value is a procedure index, and 0 means nil; the entry procedure runs
          // from here too, if its index is passed.
          int64_t proc = sp[-1].i();
          POP();
          SYNC_OUT();
          // The check comes after SYNC_OUT, so the error position points at this instruction.
          if (proc <= 0 || proc >= static_cast<int64_t>(program_.procs.size()))
            fail("Call of a nil procedural variable");
          countStep();
          enterProc(static_cast<int>(proc));
          SYNC_IN();
          NEXT;
        }
        CASE(CallNested) {
          SYNC_OUT();
          ip_ = ip + 2;
          countStep();
          // The operands are the procedure and how many outer links lead to the frame of the
          // procedure it is nested in.
          enterProc(ip[0], outerFrame(ip[1]));
          SYNC_IN();
          NEXT;
        }
        // Reads a local of an enclosing procedure's frame, found by the first operand's hop count;
        // the second operand is the slot.
        CASE(LoadOuter)
        new (sp++) Value(frames_[outerFrame(ip[0])].base[ip[1]]);
        ip += 2;
        NEXT;
        CASE(RefOuter)
        new (sp++) Value(Value::Slot(&frames_[outerFrame(ip[0])].base[ip[1]]));
        ip += 2;
        NEXT;
        CASE(Ret) {
          const Frame& f = frames_.back();
          // The result is moved out before the frame's slots, arguments included, are destroyed.
          Value result = f.proc->result_slot >= 0 ? std::move(base[f.proc->result_slot]) : Value();
          ip = f.return_ip;
          while (sp > f.base) POP();
          frames_.pop_back();
          new (sp++) Value(std::move(result));
          // The frame Run entered has a null return address, so returning from it leaves loop with
          // the result on the stack.
          if (frames_.empty() || !ip) {
            SYNC_OUT();
            return;
          }
          base = frames_.back().base;
        }
        NEXT;
        CASE(CallHost) {
          int index = *ip++;
          int argc = *ip++;
          SYNC_OUT();
          countStep();
          // The arguments stay on the stack while the host runs and are popped only after it
          // returns.
          HostArgs args(sp - argc, argc);
          Value result = callHost(index, args);
          while (argc-- > 0) POP();
          new (sp++) Value(std::move(result));
        }
        NEXT;
        CASE(CallBuiltin) {
          int id = *ip++;
          int argc = *ip++;
          SYNC_OUT();
          Value result = GetBuiltin(id).fn(sp - argc, argc, ctx_);
          while (argc-- > 0) POP();
          new (sp++) Value(std::move(result));
        }
        NEXT;
        CASE(CallMember) {
          auto id = static_cast<MemberId>(*ip++);
          int argc = *ip++;
          SYNC_OUT();
          Value result = CallMember(id, sp - argc, argc, members_);
          // A string a member returns is checked against the string size limit like any built
          // string.
          if (result.kind() == Value::Str) CheckStringSize(result.AsString().size(), ctx_);
          while (argc-- > 0) POP();
          new (sp++) Value(std::move(result));
        }
        NEXT;
        CASE(NewObject) {
          new (sp++) Value(CreateObject(ClassAt(*ip++)));
          NEXT;
        }
        CASE(Index) {
          SYNC_OUT();
          uint32_t i = CheckedIndex(sp[-2], sp[-1].i());
          // The element is copied before the index is popped and the array slot overwritten, so it
          // outlives the array's release.
          Value v = AggOf(sp[-2])->items[i];
          POP();
          sp[-1] = std::move(v);
        }
        NEXT;
        CASE(RefIndex) {
          SYNC_OUT();
          uint32_t i = CheckedIndex(sp[-2], sp[-1].i());
          // Elem takes its own reference on the aggregate, so the element reference keeps the
          // array alive after the array slot is overwritten.
          Value ref = Value::Elem(sp[-2].heap(), i);
          POP();
          sp[-1] = std::move(ref);
        }
        NEXT;
        CASE(SubLow)
        sp[-1] = Value::I(Sub(sp[-1].i(), consts[*ip++].i()));
        NEXT;
        CASE(GetField) {
          SYNC_OUT();
          // The field is copied before the record is overwritten, as in Index.
          Value v = AggOf(sp[-1])->items[*ip++];
          sp[-1] = std::move(v);
        }
        NEXT;
        CASE(RefField) {
          SYNC_OUT();
          Value ref = Value::Elem(AggOf(sp[-1]), static_cast<uint32_t>(*ip++));
          sp[-1] = std::move(ref);
        }
        NEXT;
        CASE(MakeArray) {
          int n = *ip++;
          // Builds a shared array, such as an open-array argument, from the top n values. The
          // moved-from slots are integers, so popping them frees nothing.
          auto* agg = new AggObj(false);
          Value arr = Value::Heap(Value::Agg, agg);
          agg->items.reserve(n);
          for (Value* v = sp - n; v < sp; ++v) agg->items.push_back(std::move(*v));
          for (int i = 0; i < n; ++i) POP();
          new (sp++) Value(std::move(arr));
        }
        NEXT;
        CASE(StrLen)
        sp[-1] = Value::I(static_cast<int64_t>(sp[-1].AsString().size()));
        NEXT;
        CASE(ArrLen) {
          const Value& v = sp[-1];
          // A nil array has length 0.
          int64_t n = v.kind() == Value::Agg && v.heap()
                          ? static_cast<int64_t>(static_cast<AggObj*>(v.heap())->items.size())
                          : 0;
          sp[-1] = Value::I(n);
          NEXT;
        }
        CASE(SetLengthStr) {
          SYNC_OUT();
          Value& target = Deref(sp[-2]);
          // A negative length counts as 0; growing pads with spaces.
          int64_t n = std::max<int64_t>(sp[-1].i(), 0);
          CheckStringSize(static_cast<size_t>(n), ctx_);
          std::string s = target.AsString();
          s.resize(static_cast<size_t>(n), ' ');
          target = Value::S(s);
          POP();
          POP();
        }
        NEXT;
        // Stack: a reference to the array variable, then the new length. The operand is a constant
        // prototype for each element, or negative for plain integer 0.
        CASE(SetLengthArr) {
          SYNC_OUT();
          int proto = *ip++;
          Value& target = Deref(sp[-2]);
          int64_t n = std::max<int64_t>(sp[-1].i(), 0);
          if (static_cast<uint64_t>(n) > limits_.max_array)
            throw RuntimeAbort("Out of memory: array too long");
          size_t had = target.kind() == Value::Agg && target.heap()
                           ? static_cast<AggObj*>(target.heap())->items.size()
                           : 0;
          // Only growth is charged: growing from 2 to 5 with a 3-cell record prototype charges 3 *
          // 3 = 9.
          if (static_cast<size_t>(n) > had)
            chargeCells((static_cast<uint64_t>(n) - had) *
                        (proto >= 0 ? CellCount(consts[proto]) : 1));
          // Length 0 leaves the variable nil.
          if (n == 0) {
            target = Value();
          } else {
            auto* old = target.kind() == Value::Agg ? static_cast<AggObj*>(target.heap()) : nullptr;
            if (!old || old->refs > 1) {
              // A shared array is copied first: the other holders keep the old one.
              auto* fresh = new AggObj(false);
              if (old) fresh->items = old->items;
              target = Value::Heap(Value::Agg, fresh);
            }
            auto& items = static_cast<AggObj*>(target.heap())->items;
            size_t before = items.size();
            items.resize(static_cast<size_t>(n));
            // Each new element gets its own clone of the prototype, so records in a dynamic array
            // do not share storage.
            if (proto >= 0)
              for (size_t i = before; i < items.size(); ++i) items[i] = CloneValue(consts[proto]);
          }
          POP();
          POP();
          NEXT;
        }
        CASE(TryExcept)
        CASE(TryFinally) {
          // Records where to resume, with the frame count, stack pointer and queue sizes to cut
          // back to; the offset counts from the instruction start, as in TAKE_JUMP.
          const int32_t* target = ip + *ip - 1;
          ++ip;
          handlers_.push_back(Handler{op == Op::TryFinally, target, frames_.size(), sp,
                                      pending_.size(), handled_.size()});
          NEXT;
        }
        CASE(PopHandler)
        handlers_.pop_back();
        NEXT;
        CASE(EndFinally) {
          // A marker naming a queued error re-raises it once the finally block is done; any other
          // marker lets execution go on.
          int64_t marker = sp[-1].i();
          POP();
          if (marker > 0 && static_cast<size_t>(marker) <= pending_.size()) {
            ExecError err = pending_[marker - 1];
            // The error is removed from the queue before it is raised again, so it is raised only
            // once.
            pending_.resize(marker - 1);
            SYNC_OUT();
            if (!unwind(err)) throw err;  // no handler left: the run ends with the original error
            SYNC_IN();
          }
          NEXT;
        }
        CASE(EndExcept) {
          // Restores the exception that was current before the except block began.
          if (!handled_.empty()) {
            setException(std::move(handled_.back()));
            handled_.pop_back();
          }
          NEXT;
        }
        CASE(RaiseObject) {
          Value object = std::move(sp[-1]);
          POP();
          SYNC_OUT();
          if (!object.heap()) fail("Nil object access");
          // The raised object's message becomes the error message, and the object travels with the
          // error so that except blocks can read it.
          RuntimeError raised(ExceptionMessage(object), 2);
          raised.object = std::move(object);
          throw raised;
        }
        CASE(Reraise) {
          SYNC_OUT();
          // A re-raise keeps the current exception's object, or just its message and code when it
          // has none.
          RuntimeError raised(ctx_.exception_object.heap() ? ExceptionMessage(ctx_.exception_object)
                                                           : ctx_.exception_message,
                              ctx_.exception_code);
          raised.object = ctx_.exception_object;
          throw raised;
        }
        CASE(ExceptObject)
        if (!ctx_.exception_object.heap()) {
          auto* made = new ScriptException(ctx_.exception_message);
          ctx_.exception_object = Value::Heap(Value::Obj, made);
        }
        new (sp++) Value(ctx_.exception_object);
        NEXT;
        CASE(IsClass) {
          auto* obj = static_cast<ScriptObject*>(sp[-1].heap());
          const ClassInfo* cls = ClassAt(*ip++);
          // A nil value, or a value that is not an object, is never of any class.
          bool is = sp[-1].kind() == Value::Obj && obj && obj->cls->InheritsFrom(cls);
          sp[-1] = Value::I(is);
          NEXT;
        }
        CASE(Raise) {
          // Stack: the error code below the message.
          std::string message = sp[-1].AsString();
          int64_t code = sp[-2].i();
          POP();
          POP();
          SYNC_OUT();
          throw RuntimeError(message, code);
        }
        CASE(SetOp) {
          SYNC_OUT();
          // RunSetOp works on the stack in place and returns how many slots are left for popping.
          int taken = RunSetOp(static_cast<SetOpKind>(*ip++), sp);
          while (taken-- > 0) POP();
          NEXT;
        }
        CASE(IntLocalsOp) {
          // Operands: two source locals, the destination local, a flag for subtract instead of
          // add, and the destination's IntKind. 6 is Int64, which needs no wrapping.
          int64_t a = base[ip[0]].i(), b = base[ip[1]].i();
          int64_t r = ip[3] ? Sub(a, b) : Add(a, b);
          base[ip[2]].SetPlainInt(ip[4] == 6 ? r : WrapInt(r, ip[4]));
          ip += 5;
          NEXT;
        }
        CASE(IncLocal) {
          // Adds the constant in the second operand to a local, then wraps it to the IntKind in
          // the third operand.
          int64_t r = Add(base[ip[0]].i(), ip[1]);
          base[ip[0]].SetPlainInt(ip[2] == 6 ? r : WrapInt(r, ip[2]));
          ip += 3;
          NEXT;
        }
        CASE(IndexVar) {
          // Operands: the array variable, encoded as in ForLoop, and its low bound; the index on
          // the stack is replaced by the element.
          const Value& array = ip[0] >= 0 ? base[ip[0]] : globals[-1 - ip[0]];
          const Value& item = ElementAt(array, Sub(sp[-1].i(), ip[1]));
          new (sp - 1) Value(item);  // over the index, an integer: nothing to destroy
          ip += 2;
          NEXT;
        }
        CASE(StoreIndexVar) {
          // Stack: the index below the new value; the value moves into the element.
          const Value& array = ip[0] >= 0 ? base[ip[0]] : globals[-1 - ip[0]];
          ElementAt(array, Sub(sp[-2].i(), ip[1])).MoveFrom(sp[-1]);
          sp -= 2;  // the index is an integer and the value was moved: nothing to destroy
          ip += 2;
          NEXT;
        }
// The comparison and the jump in one instruction; both operands are integers, so the slots are
// dropped without destructors.
#define JUMP_CMP(cmp)                      \
  {                                        \
    bool jump = sp[-2].i() cmp sp[-1].i(); \
    sp -= 2;                               \
    if (!jump) {                           \
      ++ip;                                \
      NEXT;                                \
    }                                      \
    TAKE_JUMP()                            \
  }
        CASE(JumpEqI)
        JUMP_CMP(==)
        CASE(JumpNeI)
        JUMP_CMP(!=)
        CASE(JumpLtI)
        JUMP_CMP(<)
        CASE(JumpLeI)
        JUMP_CMP(<=)
        CASE(JumpGtI)
        JUMP_CMP(>)
        CASE(JumpGeI)
        JUMP_CMP(>=)
        CASE(LoadLocalAdd) {
          // Pushes a local plus a constant, wrapped to the IntKind in the third operand, without
          // changing the local.
          int64_t r = Add(base[ip[0]].i(), ip[1]);
          new (sp++) Value(Value::I(ip[2] == 6 ? r : WrapInt(r, ip[2])));
          ip += 3;
          NEXT;
        }
        CASE(DiscardFinally) {
          // The finally block was left another way: its queued error is dropped and not raised.
          int64_t marker = sp[-1].i();
          POP();
          if (marker > 0 && static_cast<size_t>(marker) <= pending_.size())
            pending_.resize(marker - 1);
          NEXT;
        }
        default:
          __builtin_unreachable();
      }
    }
  } catch (...) {
    // Writes the registers back for every error, so Run and unwind see the failing instruction and
    // the current stack.
    SYNC_OUT();
    throw;
  }
#undef SYNC_OUT
#undef SYNC_IN
#undef POP
#undef TOP
#undef BIN_INT
#undef BIN_FLT
#undef CMP_STR
#undef CMP_FLT
#undef JUMP_CMP
#undef TAKE_JUMP
#undef CASE
#undef NEXT
}

}  // namespace kalvex::script
