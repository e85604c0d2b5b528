#pragma once
// Memory for the nodes of one syntax tree and their lists: handed out in order from large
// blocks and given back all at once, so building a tree makes few allocations and freeing
// its nodes costs nothing. Reset keeps the blocks for the next tree. Large requests go to
// the heap and back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>
#include <utility>
#include <vector>

namespace kalvex::script {

class NodeArena : public std::pmr::memory_resource {
 public:
  NodeArena() = default;
  ~NodeArena() override {
    for (std::byte* block : blocks_) delete[] block;
  }
  NodeArena(const NodeArena&) = delete;
  NodeArena& operator=(const NodeArena&) = delete;

  // A new node marked as the arena's (see NodeDelete).
  template <class T, class... Args>
  T* New(Args&&... args) {
    T* node = new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    node->in_arena = true;
    return node;
  }
  // Every node handed out must be gone before this.
  void Reset() {
    block_ = 0;
    at_ = blocks_.empty() ? nullptr : blocks_[0];
    end_ = blocks_.empty() ? nullptr : at_ + kBlockSize;
  }

 private:
  static constexpr size_t kBlockSize = 32 * 1024;
  static constexpr size_t kLargest = kBlockSize / 4;

  void* do_allocate(size_t size, size_t align) override {
    if (size > kLargest) return std::pmr::new_delete_resource()->allocate(size, align);
    return allocate(size, align);
  }
  void do_deallocate(void* p, size_t size, size_t align) override {
    if (size > kLargest) std::pmr::new_delete_resource()->deallocate(p, size, align);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  void* allocate(size_t size, size_t align) {
    auto aligned = [align](std::byte* p) {  // `align` is a power of two
      auto bits = reinterpret_cast<uintptr_t>(p);
      return p + (((bits + align - 1) & ~(align - 1)) - bits);
    };
    std::byte* p = at_ ? aligned(at_) : nullptr;
    if (!p || p + size > end_) {
      nextBlock();
      p = aligned(at_);
    }
    at_ = p + size;
    return p;
  }
  void nextBlock() {
    if (at_) ++block_;
    if (block_ >= blocks_.size()) newBlock();
    at_ = blocks_[block_];
    end_ = at_ + kBlockSize;
  }

  void newBlock() {
    // Room first, so the block below is never lost.
    if (blocks_.size() == blocks_.capacity())
      blocks_.reserve(blocks_.empty() ? 8 : 2 * blocks_.size());
    blocks_.push_back(new std::byte[kBlockSize]);  // left uninitialised: nodes are constructed
  }

  std::vector<std::byte*> blocks_;  // owned, kBlockSize bytes each
  size_t block_ = 0;
  std::byte* at_ = nullptr;
  std::byte* end_ = nullptr;
};

}  // namespace kalvex::script
