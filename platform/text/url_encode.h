#pragma once
// Percent-encoding of a URL's path and query, scheme, host and port kept.

#include <string>
#include <string_view>

namespace kalvex {

// Keeps scheme, host and port; in the path percent-encodes blanks, control
// characters, bytes from 128 up and " * < > # % { } | \ ^ [ ] ` +, in the query
// the same without +. A percent sign already present is encoded again.
std::string UrlEncode(std::string_view url);

}  // namespace kalvex
