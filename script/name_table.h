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

// A hash of a name that names equal without regard to ASCII case share: every byte loses
// its 0x20 bit first. Eight bytes at a time.
inline uint32_t FoldedNameHash(std::string_view name) {
  constexpr uint64_t kFold = 0xDFDFDFDFDFDFDFDFull;
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  uint64_t h = name.size() * kMul;
  size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    h = ((h ^ (w & kFold)) * kMul) ^ (h >> 29);
  }
  if (i < name.size()) {
    uint64_t w = 0;
    for (size_t k = 0; i + k < name.size(); ++k)
      w |= uint64_t{static_cast<unsigned char>(name[i + k])} << (8 * k);
    h = ((h ^ (w & kFold)) * kMul) ^ (h >> 29);
  }
  h ^= h >> 32;
  h *= kMul;
  return static_cast<uint32_t>(h >> 32);
}

inline bool SameFoldedName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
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
