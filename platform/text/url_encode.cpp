// Percent-encoding of a URL's path and query, scheme, host and port kept.
#include "platform/text/url_encode.h"

namespace kalvex {

namespace {

// Bytes up to the blank and from DEL up always need escaping, but '+' needs it only outside the
// query.
bool NeedsEncoding(unsigned char c, bool inQuery) {
  if (c <= 32 || c >= 127) return true;
  if (c == '+') return !inQuery;
  static constexpr std::string_view kSpecial = "\"*<>#%{}|\\^[]`";
  return kSpecial.find(static_cast<char>(c)) != std::string_view::npos;
}

void AppendEscaped(unsigned char c, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Where the path and the query begin (the length of `url` when there is none).
void FindParts(std::string_view url, size_t& pathStart, size_t& queryStart) {
  pathStart = 0;
  const size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) {
    // Without "://", pathStart stays 0, so everything counts as path; with it, the host and port
    // run up to the first '/' or '?'.
    pathStart = url.find_first_of("/?", scheme + 3);
    if (pathStart == std::string_view::npos) pathStart = url.size();
  }
  queryStart = url.find('?', pathStart);
  if (queryStart == std::string_view::npos) queryStart = url.size();
}

}  // namespace

// Wraps the URL as one plain piece, so both forms follow the same rules.
std::string UrlEncode(std::string_view url) { return UrlEncode({UrlPiece{std::string(url)}}); }

std::string UrlEncode(const std::vector<UrlPiece>& pieces) {
  std::string whole;
  std::vector<bool> encoded;
  for (const UrlPiece& piece : pieces) {
    whole += piece.text;
    // One flag per byte marks bytes from already-encoded pieces, so the loop below leaves them
    // alone.
    encoded.insert(encoded.end(), piece.text.size(), piece.encoded);
  }
  size_t pathStart = 0, queryStart = 0;
  FindParts(whole, pathStart, queryStart);
  std::string out;
  for (size_t i = 0; i < whole.size(); ++i) {
    const auto c = static_cast<unsigned char>(whole[i]);
    if (i >= pathStart && i != queryStart && !encoded[i] && NeedsEncoding(c, i > queryStart)) {
      AppendEscaped(c, out);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string UrlEncodeComponent(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    // This is the RFC 3986 unreserved set; for example, "a b/c" becomes "a%20b%2Fc".
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      AppendEscaped(c, out);
    }
  }
  return out;
}

}  // namespace kalvex
