#pragma once
// Names to entries, matched without regard to ASCII case (a..z fold onto A..Z, other
// bytes match as they are), in one flat open-addressed array: no node and no key copy
// per name. The table keeps views of the names, which must outlive it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace kalvex::script {

namespace name_table_detail {

inline uint64_t Load64(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// The last `n` (1..7) bytes of a name of `size` bytes ending at `end`, as a little-endian
// word, read without going past either end of the name.
inline uint64_t LoadTail(const char* end, size_t n, size_t size) {
  const char* p = end - n;
  if (size >= 8) return Load64(end - 8) >> (8 * (8 - n));
  auto load = [](const char* q, size_t bytes) {
    uint64_t w = 0;
    std::memcpy(&w, q, bytes);
    return w;
  };
  if (n >= 4) return load(p, 4) | load(end - 4, 4) << (8 * (n - 4));
  if (n >= 2) return load(p, 2) | load(end - 2, 2) << (8 * (n - 2));
  return static_cast<unsigned char>(p[0]);
}

}  // namespace name_table_detail

// A hash of a name that names equal without regard to ASCII case share: every byte loses
// its 0x20 bit first. Eight bytes at a time.
inline uint32_t FoldedNameHash(std::string_view name) {
  constexpr uint64_t kFold = 0xDFDFDFDFDFDFDFDFull;
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = name.size() * kMul;
  size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    uint64_t w = name_table_detail::Load64(name.data() + i);
    h = ((h ^ (w & kFold)) * kMul) ^ (h >> 29);
  }
  if (i < name.size()) {
    uint64_t w =
        name_table_detail::LoadTail(name.data() + name.size(), name.size() - i, name.size());
    h = ((h ^ (w & kFold)) * kMul) ^ (h >> 29);
  }
  h ^= h >> 32;
  h *= kMul;
  return static_cast<uint32_t>(h >> 32);
}

inline bool SameFoldedName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  size_t i = 0;
  // Names are mostly spelt alike: whole words that match need no folding.
  while (i + 8 <= a.size() &&
         name_table_detail::Load64(a.data() + i) == name_table_detail::Load64(b.data() + i))
    i += 8;
  for (; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x == y) continue;
    if ((x ^ y) != 0x20) return false;
    unsigned char upper = x < y ? x : y;
    if (upper < 'A' || upper > 'Z') return false;
  }
  return true;
}

template <class T>
class NameTable {
 public:
  T* Find(std::string_view name) const { return Find(name, FoldedNameHash(name)); }
  T* Find(std::string_view name, uint32_t hash) const {
    if (slots_.empty()) return nullptr;
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (!s.entry) return nullptr;
      if (s.hash == hash && SameFoldedName(s.key, name)) return s.entry;
    }
  }
  // Makes `entry` the one `name` finds; returns the entry it replaces, or null.
  T* Put(std::string_view name, T* entry) {
    if ((used_ + 1) * 2 > slots_.size()) grow();  // half full at most: misses end soon
    uint32_t hash = FoldedNameHash(name);
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (!s.entry) {
        s = Slot{hash, name, entry};
        ++used_;
        return nullptr;
      }
      if (s.hash == hash && SameFoldedName(s.key, name)) {
        T* old = s.entry;
        s.key = name;
        s.entry = entry;
        return old;
      }
    }
  }
  // Room for `count` names without growing.
  void Reserve(size_t count) {
    size_t size = 16;
    while (size < count * 2) size *= 2;
    if (size > slots_.size()) rehash(size);
  }
  // Forgets every name but keeps the room.
  void Clear() {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    used_ = 0;
  }
  template <class F>
  void ForEach(F f) const {
    for (const Slot& s : slots_)
      if (s.entry) f(s.entry);
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    std::string_view key;
    T* entry = nullptr;
  };
  void grow() { rehash(slots_.empty() ? 16 : slots_.size() * 2); }
  void rehash(size_t size) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(size, Slot{});
    size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (!s.entry) continue;
      size_t i = s.hash & mask;
      while (slots_[i].entry) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

}  // namespace kalvex::script
