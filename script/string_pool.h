#pragma once
// The string constants of one compile, made side by side in blocks instead of one heap
// allocation each. A block goes when the last of its strings does, so a value that
// outlives the pool and its program (a copy a host kept) stays sound.

#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "script/value.h"

namespace kalvex::script {

namespace string_pool_detail {

// Blocks are aligned to their size, so an object finds its block from its own address.
inline constexpr size_t kBlockBytes = 4096;

struct Block {
  // Live objects, plus one while the pool still fills the block. Atomic because the last
  // copies of different strings of one block may be let go on different threads.
  std::atomic<uint32_t> live{1};

  static Block* Create() {
    return new (::operator new (kBlockBytes, std::align_val_t{kBlockBytes})) Block();
  }
  void Release() {
    if (live.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    this->~Block();
    ::operator delete (this, std::align_val_t{kBlockBytes});
  }
};

struct PooledStrObj : StrObj {
  using StrObj::StrObj;
  // Value::release deletes through HeapObj: the memory goes back to its block.
  static void operator delete(void* p) {
    auto bits = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{kBlockBytes - 1};
    reinterpret_cast<Block*>(bits)->Release();
  }
};

inline constexpr size_t kFirstObject =
    (sizeof(Block) + alignof(PooledStrObj) - 1) / alignof(PooledStrObj) * alignof(PooledStrObj);
inline constexpr size_t kObjectsPerBlock = (kBlockBytes - kFirstObject) / sizeof(PooledStrObj);
static_assert(kObjectsPerBlock >= 16);

}  // namespace string_pool_detail

class StringPool {
 public:
  StringPool() = default;
  ~StringPool() {
    if (block_) block_->Release();
  }
  StringPool(const StringPool&) = delete;
  StringPool& operator=(const StringPool&) = delete;

  // Value::TakeString with the string object from the pool.
  Value Take(std::string&& text) {
    using namespace string_pool_detail;
    if (text.empty()) return Value::TakeString(std::move(text));
    if (!block_ || used_ == kObjectsPerBlock) {
      if (block_) block_->Release();
      block_ = Block::Create();
      used_ = 0;
    }
    void* slot = reinterpret_cast<char*>(block_) + kFirstObject + used_ * sizeof(PooledStrObj);
    auto* obj = ::new (slot) PooledStrObj(std::move(text));
    ++used_;
    block_->live.fetch_add(1, std::memory_order_relaxed);
    return Value::Heap(Value::Str, obj);
  }

 private:
  string_pool_detail::Block* block_ = nullptr;  // being filled; the pool holds one count on it
  size_t used_ = 0;                             // objects made in block_
};

}  // namespace kalvex::script
