#pragma once
// ExpandEnvironmentStrings on Linux: "%NAME%" (the Windows form) and "$NAME" /
// "${NAME}" (the shell's forms) are replaced by the variable's value.

#include <string>
#include <string_view>

namespace kalvex {

// Replaces every reference to a set variable by its value; a reference to a
// variable that is not set, and a "%" or "$" that starts no reference, stay as
// written. Names match exactly (Linux names are case-sensitive). One pass: values
// are not expanded again.
std::string ExpandEnvironmentStrings(std::string_view text);

}  // namespace kalvex
