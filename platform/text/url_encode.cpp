// Percent-encoding of a URL's path and query, scheme, host and port kept.
#include <cstdio>

#include "platform/text/url_encode.h"

namespace kalvex {

namespace {

bool NeedsEncoding(unsigned char c, bool inQuery) {
  if (c <= 32 || c >= 127) return true;
  if (c == '+') return !inQuery;
  static constexpr std::string_view kSpecial = "\"*<>#%{}|\\^[]`";
  return kSpecial.find(static_cast<char>(c)) != std::string_view::npos;
}

std::string Encode(std::string_view part, bool inQuery) {
  std::string out;
  for (unsigned char c : part) {
    if (NeedsEncoding(c, inQuery)) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace

std::string UrlEncode(std::string_view url) {
  size_t pathStart = 0;
  const size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) {
    pathStart = url.find_first_of("/?", scheme + 3);
    if (pathStart == std::string_view::npos) pathStart = url.size();
  }
  size_t queryStart = url.find('?', pathStart);
  if (queryStart == std::string_view::npos) queryStart = url.size();
  std::string out(url.substr(0, pathStart));
  out += Encode(url.substr(pathStart, queryStart - pathStart), false);
  if (queryStart < url.size()) out += "?" + Encode(url.substr(queryStart + 1), true);
  return out;
}

}  // namespace kalvex
