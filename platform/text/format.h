#pragma once
// Delphi's Format: "%" [index ":"] ["-"] [width] ["." precision] type, with the
// types d, u, e, f, g, n, m, p, s, x and "%%"; "*" takes width or precision from
// the arguments. A specifier that does not match its argument, or an index past
// the arguments, raises Exception "Format '<format>' invalid or incompatible with argument".

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/text/format_settings.h"

namespace kalvex {

class FormatArg {
 public:
  FormatArg(int v) : value_(int64_t{v}) {}
  FormatArg(long v) : value_(int64_t{v}) {}
  FormatArg(long long v) : value_(int64_t{v}) {}
  FormatArg(unsigned v) : value_(int64_t{v}) {}
  FormatArg(unsigned long v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(unsigned long long v) : value_(static_cast<int64_t>(v)) {}
  FormatArg(double v) : value_(v) {}
  FormatArg(const char* v) : value_(std::string(v)) {}
  FormatArg(std::string_view v) : value_(std::string(v)) {}
  FormatArg(const std::string& v) : value_(v) {}
  FormatArg(const void* v) : value_(reinterpret_cast<uintptr_t>(v)) {}

  using Value = std::variant<int64_t, double, std::string, uintptr_t>;
  const Value& value() const { return value_; }

 private:
  Value value_;
};

std::string Format(std::string_view format, std::initializer_list<FormatArg> args,
                   const TFormatSettings& fs);
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);
// For argument lists built at run time (script hosts).
std::string Format(std::string_view format, const std::vector<FormatArg>& args,
                   const TFormatSettings& fs);

}  // namespace kalvex
