#pragma once
// The one exception type of the system: an error "raised" with a Delphi-style
// message text, caught by whoever the behaviour description names.

#include <stdexcept>
#include <string>

namespace kalvex {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  // The message text, as the operation that raised it worded it.
  std::string Message() const { return what(); }
};

// Raises Exception with the message "List index out of bounds (<index>)".
[[noreturn]] void RaiseListIndexError(long long index);

}  // namespace kalvex
