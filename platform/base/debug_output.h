#pragma once
// The service's diagnostic channel (OutputDebugString on Windows). Quiet by
// default; KALVEX_DEBUG=1 in the environment copies every line to stderr.
// Thread-safe.

#include <string>
#include <string_view>
#include <vector>

namespace kalvex {

void OutputDebugString(std::string_view line);

// While alive, collects every line written on any thread (tests assert on it).
class DebugOutputCapture {
 public:
  DebugOutputCapture();
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  std::vector<std::string> Lines() const;
};

}  // namespace kalvex
