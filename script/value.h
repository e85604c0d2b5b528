#pragma once
// The virtual machine's tagged value: integers and floats inline, strings,
// arrays, records and objects as reference-counted heap objects, and references
// to variables (for var parameters). Script strings are 8-bit text (Windows-1252).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvex::script {

class Value;
struct ClassInfo;

struct HeapObj {
  enum class Kind : uint8_t { String, Aggregate, Object };
  explicit HeapObj(Kind k) : kind(k) {}
  virtual ~HeapObj() = default;
  uint32_t refs = 0;
  Kind kind;
};

struct StrObj : HeapObj {
  explicit StrObj(std::string text) : HeapObj(Kind::String), s(std::move(text)) {}
  std::string s;
};

class Value {
 public:
  // Kinds from Str on (except RefSlot) hold a counted heap object.
  enum Kind : uint8_t { Int, Float, RefSlot, Str, Agg, Obj, RefElem };

  Value() : kind_(Int) { u_.i = 0; }
  static Value I(int64_t v) {
    Value r;
    r.u_.i = v;
    return r;
  }
  static Value F(double v) {
    Value r;
    r.kind_ = Float;
    r.u_.f = v;
    return r;
  }
  static Value S(std::string_view text);
  // S without copying the characters.
  static Value TakeString(std::string&& text);
  static Value Heap(Kind kind, HeapObj* obj) {  // takes a new reference
    Value r;
    r.kind_ = kind;
    r.u_.h = obj;
    if (obj) ++obj->refs;
    return r;
  }
  static Value Nil() { return Heap(Obj, nullptr); }
  static Value Slot(Value* slot) {
    Value r;
    r.kind_ = RefSlot;
    r.u_.slot = slot;
    return r;
  }
  static Value Elem(HeapObj* aggregate, uint32_t index) {
    Value r = Heap(RefElem, aggregate);
    r.aux_ = index;
    return r;
  }

  Value(const Value& o) : u_(o.u_), aux_(o.aux_), kind_(o.kind_) { retain(); }
  Value(Value&& o) noexcept : u_(o.u_), aux_(o.aux_), kind_(o.kind_) {
    o.kind_ = Int;
    o.u_.i = 0;
  }
  Value& operator=(const Value& o) {
    if (this != &o) {
      Value copy(o);
      swap(copy);
    }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    Value moved(std::move(o));
    swap(moved);
    return *this;
  }
  ~Value() { release(); }

  void swap(Value& o) noexcept {
    std::swap(u_, o.u_);
    std::swap(aux_, o.aux_);
    std::swap(kind_, o.kind_);
  }

  Kind kind() const { return kind_; }
  int64_t i() const { return u_.i; }
  double f() const { return u_.f; }
  HeapObj* heap() const { return u_.h; }
  Value* slot() const { return u_.slot; }
  uint32_t aux() const { return aux_; }
  int64_t& mi() { return u_.i; }

  // Takes over `src`'s value, leaving `src` an integer (needs no destruction then).
  void MoveFrom(Value& src) noexcept {
    release();
    u_ = src.u_;
    aux_ = src.aux_;
    kind_ = src.kind_;
    src.kind_ = Int;
  }
  // Overwrites a value known not to hold a heap object.
  void SetPlainInt(int64_t v) noexcept {
    kind_ = Int;
    u_.i = v;
  }
  void SetPlainFloat(double v) noexcept {
    kind_ = Float;
    u_.f = v;
  }

  // Numeric value of an Int or Float.
  double AsFloat() const { return kind_ == Float ? u_.f : static_cast<double>(u_.i); }
  // The text of a string value (empty for nil).
  const std::string& AsString() const {
    if (kind_ != Str || !u_.h) return EmptyString();
    return static_cast<const StrObj*>(u_.h)->s;
  }
  bool IsHeap() const { return kind_ >= Str && kind_ != RefSlot; }

 private:
  static const std::string& EmptyString();
  void retain() {
    if (IsHeap() && u_.h) ++u_.h->refs;
  }
  void release() {
    if (IsHeap() && u_.h && --u_.h->refs == 0) delete u_.h;
  }

  union {
    int64_t i;
    double f;
    HeapObj* h;
    Value* slot;
  } u_;
  uint32_t aux_ = 0;
  Kind kind_;
};

// Arrays and records. Static arrays and records are copied on assignment
// (`value_semantics`); dynamic arrays and open-array arguments are shared.
struct AggObj : HeapObj {
  explicit AggObj(bool value_sem) : HeapObj(Kind::Aggregate), value_semantics(value_sem) {}
  std::vector<Value> items;
  bool value_semantics;
};

// Deep copy of a value-semantics aggregate (nested records and static arrays too).
Value CloneValue(const Value& v);
// The variable a reference points at.
Value& Deref(const Value& ref);

}  // namespace kalvex::script
