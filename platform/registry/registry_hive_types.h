#pragma once
// What a registry hive stores and how a process may open it.

#include <cstdint>
#include <string>

namespace kalvex {

// The Windows value types the store keeps, numbered as Windows numbers them.
enum class RegValueType : int { kString = 1, kExpandString = 2, kBinary = 3, kDword = 4 };

struct HiveValue {
  RegValueType type = RegValueType::kString;
  std::string bytes;  // text (UTF-8) or binary data; unused for kDword
  int32_t dword = 0;
};

enum class HiveAccess { kReadWrite, kReadOnly };

}  // namespace kalvex
