#pragma once
// The MD5 digest of bytes as text, the form the system stores and compares digests in.

#include <string>
#include <string_view>

namespace kalvex {

// The MD5 digest of `bytes` as 32 upper-case hexadecimal digits.
std::string MD5Hex(std::string_view bytes);

}  // namespace kalvex
