#pragma once
// A list whose entries keep their address while more are added. Entries are made in
// chunks, so a compile's few hundred of them cost a few allocations rather than one each.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace kalvex::script {

template <class T, size_t kChunk = 64>
class ChunkList {
 public:
  ChunkList() = default;
  ~ChunkList() {
    clear();
    for (T* chunk : chunks_) std::allocator<T>().deallocate(chunk, kChunk);
  }
  ChunkList(const ChunkList&) = delete;
  ChunkList& operator=(const ChunkList&) = delete;

  // A new last entry, value-initialised when no arguments are given.
  template <class... Args>
  T& emplace_back(Args&&... args) {
    size_t chunk = size_ / kChunk;
    if (chunk == chunks_.size()) {
      chunks_.reserve(chunks_.size() + 1);  // room first, so the new chunk is never lost
      chunks_.push_back(std::allocator<T>().allocate(kChunk));
    }
    T* slot = chunks_[chunk] + size_ % kChunk;
    ::new (static_cast<void*>(slot)) T(std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }
  T& operator[](size_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const T& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  T& back() { return (*this)[size_ - 1]; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Destroys every entry, the last first; the chunks stay for new entries.
  void clear() {
    for (; size_ > 0; --size_) (*this)[size_ - 1].~T();
  }

 private:
  std::vector<T*> chunks_;  // kChunk entries of storage each
  size_t size_ = 0;
};

}  // namespace kalvex::script
