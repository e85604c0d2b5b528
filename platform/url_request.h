#pragma once
// One HTTP GET whose reply is discarded, and the URL encoding it applies.

#include <string>
#include <string_view>

namespace kalvex {

class UrlRequester {
 public:
  virtual ~UrlRequester() = default;
  // Follows redirections; raises Exception with the error's text on a connection,
  // protocol or HTTP status failure. No read time-out.
  virtual void Get(const std::string& url, int connectTimeoutMs) = 0;
};

class CurlUrlRequester : public UrlRequester {
 public:
  void Get(const std::string& url, int connectTimeoutMs) override;
};

// Keeps scheme, host and port; in the path percent-encodes blanks, control
// characters, bytes from 128 up and " * < > # % { } | \ ^ [ ] ` +, in the query
// the same without +. A percent sign already present is encoded again.
std::string UrlEncode(std::string_view url);

}  // namespace kalvex
