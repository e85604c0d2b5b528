/*
 * Runs the SetOp instruction on the operand stack. Each set result passes through Trimmed, which
 * drops trailing zero bytes so equal sets stay equal strings. WithRange sets or clears a range of
 * bits for Add, AddRange, Include and Exclude; Combine does union, difference and intersection
 * byte by byte, reading missing bytes as zero; IsSubset tests one bitmap against another.
 */
#include "script/set_ops.h"

#include <algorithm>

namespace kalvex::script {

namespace {

std::string Trimmed(std::string bits) {
  while (!bits.empty() && bits.back() == 0) bits.pop_back();
  return bits;
}

bool Has(std::string_view bits, int64_t v) {
  // An ordinal past the last stored byte is absent, as its byte was trimmed; 20 in a one-byte set
  // gives false.
  if (v < 0 || v > kSetMax || static_cast<size_t>(v / 8) >= bits.size()) return false;
  return (static_cast<unsigned char>(bits[v / 8]) >> (v % 8)) & 1;
}

// Ordinals outside 0..255 are left out, as they fit no set.
std::string WithRange(std::string bits, int64_t low, int64_t high, bool on) {
  low = std::max<int64_t>(low, 0);
  high = std::min<int64_t>(high, kSetMax);
  if (low > high) return Trimmed(std::move(bits));
  // Only adding grows the bitmap; adding 9 to a one-byte set makes it two bytes and sets bit 1 of
  // byte 1, while clearing past the stored bytes changes nothing.
  if (on && bits.size() <= static_cast<size_t>(high / 8)) bits.resize(high / 8 + 1, '\0');
  // The size check stops the loop at the stored bytes when clearing.
  for (int64_t v = low; v <= high && static_cast<size_t>(v / 8) < bits.size(); ++v) {
    auto mask = static_cast<unsigned char>(1u << (v % 8));
    auto& byte = reinterpret_cast<unsigned char&>(bits[v / 8]);
    byte = on ? byte | mask : byte & ~mask;
  }
  return Trimmed(std::move(bits));
}

std::string Combine(std::string_view a, std::string_view b, SetOpKind kind) {
  std::string out(std::max(a.size(), b.size()), '\0');
  for (size_t i = 0; i < out.size(); ++i) {
    auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
    auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    out[i] = static_cast<char>(kind == SetOpKind::Union        ? x | y
                               : kind == SetOpKind::Difference ? x & ~y
                                                               : x & y);
  }
  return Trimmed(std::move(out));
}

bool IsSubset(std::string_view a, std::string_view b) {
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    // A bit of `a` that `b` lacks means no subset; bytes of `b` beyond `a` don't matter.
    if (x & ~y) return false;
  }
  return true;
}

}  // namespace

// The operands are read by offset from `top`, the result overwriting the lowest of them.
int RunSetOp(SetOpKind kind, Value* top) {
  switch (kind) {
    case SetOpKind::Add:
      top[-2] = Value::TakeString(WithRange(top[-2].AsString(), top[-1].i(), top[-1].i(), true));
      return 1;
    case SetOpKind::AddRange:
      top[-3] = Value::TakeString(WithRange(top[-3].AsString(), top[-2].i(), top[-1].i(), true));
      return 2;
    case SetOpKind::Union:
    case SetOpKind::Difference:
    case SetOpKind::Intersection:
      top[-2] = Value::TakeString(Combine(top[-2].AsString(), top[-1].AsString(), kind));
      return 1;
    case SetOpKind::Subset:
      top[-2] = Value::I(IsSubset(top[-2].AsString(), top[-1].AsString()));
      return 1;
    case SetOpKind::Superset:
      // Superset is the subset test with its operands swapped.
      top[-2] = Value::I(IsSubset(top[-1].AsString(), top[-2].AsString()));
      return 1;
    case SetOpKind::Contains:
      // Contains has the ordinal below the set, so the operands are read in reverse, and the
      // Boolean replaces the ordinal.
      top[-2] = Value::I(Has(top[-1].AsString(), top[-2].i()));
      return 1;
    case SetOpKind::Include:
    case SetOpKind::Exclude: {
      // Include and Exclude write through the reference, push no result, and so take both values
      // off.
      Value& target = Deref(top[-2]);
      int64_t v = top[-1].i();
      target = Value::TakeString(WithRange(target.AsString(), v, v, kind == SetOpKind::Include));
      return 2;
    }
  }
  return 0;
}

}  // namespace kalvex::script
