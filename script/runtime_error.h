#pragma once
// Errors raised while a script runs.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "script/value.h"

namespace kalvex::script {

// An error the script can catch with try/except.
struct RuntimeError : std::runtime_error {
  explicit RuntimeError(const std::string& message, int64_t error_code = 0)
      : std::runtime_error(message), code(error_code) {}
  int64_t code;  // the code RaiseException was given
  Value object;  // the exception object a "raise" statement gave, or nil
};

// A limit the host set was reached (steps, call depth, memory): ends the run,
// whatever handlers the script has.
struct RuntimeAbort : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace kalvex::script
