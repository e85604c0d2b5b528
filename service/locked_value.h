#pragma once
// A value with its own mutex: each single read or write is atomic.

#include <mutex>
#include <utility>

namespace kalvex {

template <class T>
class TLockedValue {
 public:
  explicit TLockedValue(T value = T{}) : value_(std::move(value)) {}
  TLockedValue(const TLockedValue&) = delete;
  TLockedValue& operator=(const TLockedValue&) = delete;

  T Value() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return value_;
  }
  void SetValue(T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_;
};

}  // namespace kalvex
