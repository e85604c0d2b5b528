#pragma once
// Percent-encoding of a URL's path and query, scheme, host and port kept.

#include <string>
#include <string_view>
#include <vector>

namespace kalvex {

// Keeps scheme, host and port; in the path percent-encodes blanks, control
// characters, bytes from 128 up and " * < > # % { } | \ ^ [ ] ` +, in the query
// the same without +. A percent sign already present is encoded again.
std::string UrlEncode(std::string_view url);

// A piece of a URL being built: text that UrlEncode's rules encode, or text already
// encoded (by UrlEncodeComponent) that goes in as it stands.
struct UrlPiece {
  std::string text;
  bool encoded = false;
};
// The pieces joined, the plain ones encoded as UrlEncode encodes the whole URL.
std::string UrlEncode(const std::vector<UrlPiece>& pieces);

// Percent-encodes every byte but ASCII letters, digits and - . _ ~, so the text is
// one component of a URL (a path segment, a query value) whatever it holds.
std::string UrlEncodeComponent(std::string_view text);

}  // namespace kalvex
